#pragma once

// Drives the whole app as a user does: one AppSession is one run of the program's own
// composition (its services and start-up sequence) in this process's isolated home folder, in a
// real window; the functions below find shown widgets by object name or text, click and type into
// them through QTest, and save a screenshot of each step of a road. Every wait is bounded: a fault
// shows as a failed check with a message, never as a hung test. UI thread.

#include "app/shell/main_page.h"
#include "startup/app_services.h"
#include "toolkit/navigator.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace quenlo::e2e {

// How long a road waits for a step that a user would see within a second or two.
inline constexpr std::chrono::milliseconds kStepBound{10000};
// How long a start waits for its notices after the main page: they come within a few frames.
inline constexpr std::chrono::milliseconds kNoticeBound{1000};

// A road's screenshots: <build>/screens/e2e/<road>/<nn>-<step>.png, numbered in order; the
// folder is emptied when the road starts.
class RoadScreens {
public:
    explicit RoadScreens(const QString& road);
    // Saves the window as the display shows it; false when it could not be written.
    bool save(QWidget& window, const QString& step);
    QString folder() const { return m_dir.path(); }

private:
    QDir m_dir;
    int m_next = 1;
};

// One run of the app. The constructor makes the services and starts the sequence; the
// destructor ends the run as closing the program does (pages first, then the services), so a
// second run on the same home folder is a restart.
class AppSession {
public:
    explicit AppSession(RoadScreens& screens);
    ~AppSession();
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    startup::AppServices& services() { return *m_services; }
    QWidget& window() { return m_services->root(); }
    toolkit::Navigator& navigator();

    // The main page once the splash has given way to it and it is the only page, with the
    // start-up notices of this run answered as a user does (the sum, or the close button); null
    // when it did not come within the bound (or start-up failed).
    app::MainPage* waitForMainPage(std::chrono::milliseconds bound = kStepBound);
    // Opens the side menu with its button and taps the module's entry; the module's page, or
    // null when it did not come.
    QWidget* openModule(app::ModuleName module);
    // Gives the window the keyboard, as a window manager does for the window a user works in;
    // false when it did not take it within the bound. The virtual display runs no window manager,
    // so a window that the program makes anew (its first OpenGL picture does) is left without.
    bool holdKeyboard();
    // The start-up notice shown over the main page, before waitForMainPage answers it; null when
    // none came (or it was answered already).
    QWidget* waitForNotice();
    // The start-up status: -1 while the sequence runs.
    int status() const { return m_status; }

    // The routes' names from the bottom of the stack; the top route's name.
    QStringList routeNames();
    QString topRoute();
    // Waits until the route on top has `name`.
    bool waitForTopRoute(const QString& name, std::chrono::milliseconds bound = kStepBound);

    // Saves a screenshot of the window for this step of the road.
    void shot(const QString& step);

private:
    void answerNotices();
    // The main page at the bottom of the stack; null before it comes or when start-up failed.
    app::MainPage* bottomMainPage();
    // Waits for the main page's route and gives the window the keyboard.
    bool waitForMainRoute(std::chrono::milliseconds bound);

    RoadScreens& m_screens;
    bool m_noticesSeen = false;
    std::unique_ptr<startup::AppServices> m_services;
    app::StartupSteps m_steps;
    int m_status = -1;
    std::optional<QCoro::Task<void>> m_running;
};

// The shown descendants of `root` (itself included), in tree order.
QList<QWidget*> shownWidgets(QWidget* root);
// The first shown descendant with this object name (and type); null when there is none.
QWidget* findShown(QWidget* root, const QString& objectName);
template <class T>
T* findShownAs(QWidget* root, const QString& objectName) {
    for (QWidget* widget : shownWidgets(root))
        if (auto* typed = dynamic_cast<T*>(widget);
            typed != nullptr && (objectName.isEmpty() || widget->objectName() == objectName))
            return typed;
    return nullptr;
}
// Waits for a shown descendant of that type for which `matches` holds.
template <class T, class Predicate>
T* waitForShownWhere(QWidget* root, Predicate matches,
                     std::chrono::milliseconds bound = kStepBound);
// Waits for a shown descendant with this object name.
QWidget* waitForShown(QWidget* root, const QString& objectName,
                      std::chrono::milliseconds bound = kStepBound);
// The text a label, button or line edit shows; empty for other widgets.
QString shownText(const QWidget* widget);
// Waits for a shown label, button or line edit that shows `text`.
QWidget* waitForText(QWidget* root, const QString& text,
                     std::chrono::milliseconds bound = kStepBound);
// Waits until `done` holds (the event loop runs meanwhile).
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kStepBound);
// Lets the event loop run for `ms`, so that a step's frames are drawn before a screenshot.
void settle(int ms = 200);

// A left click at the widget's centre (or at `point` in it), given to its window as the mouse
// gives it.
void click(QWidget* widget);
void clickAt(QWidget* widget, QPoint point);
// A key pressed and released on the window, as the keyboard gives it (to the focus widget).
void pressKey(QWidget& window, Qt::Key key);
// Presses `key` through the X server and waits, at most `bound`, until the app has taken its key
// press; false when it did not come.
class XInput;
bool pressKeyOnDisplay(XInput& x, Qt::Key key,
                       std::chrono::milliseconds bound = std::chrono::milliseconds(5000));
// Gives `widget` the keyboard focus (a click), replaces what it shows with `text` as typed keys,
// then presses Return.
void typeAndEnter(QWidget* widget, const QString& text);

// Whether a key press given to the window is handled within `bound`: the UI thread is not busy
// with anything long.
bool answersKeyPress(QWidget& window, std::chrono::milliseconds bound = std::chrono::seconds(1));

// The mean lightness (0..255) of a picture, from a grid of its pixels.
int meanLightness(const QImage& picture);
// The window's picture as the display shows it.
QImage windowPicture(QWidget& window);

// One line per shown widget under `root`: type, object name and text; for failure messages.
std::string describeShown(QWidget* root);

template <class T, class Predicate>
T* waitForShownWhere(QWidget* root, Predicate matches, std::chrono::milliseconds bound) {
    T* found = nullptr;
    waitUntil(
        [&] {
            for (QWidget* widget : shownWidgets(root))
                if (auto* typed = dynamic_cast<T*>(widget); typed != nullptr && matches(*typed))
                    return (found = typed) != nullptr;
            return false;
        },
        bound);
    return found;
}

}  // namespace quenlo::e2e

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
