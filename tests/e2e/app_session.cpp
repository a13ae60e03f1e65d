#include "e2e/app_session.h"

#include "app/shell/startup_notices.h"
#include "e2e/x_input.h"
#include "startup/program_setup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <sstream>

namespace quenlo::e2e {

namespace {

// Sees a key press reach the application's event delivery.
class KeyPressSeen : public QObject {
public:
    explicit KeyPressSeen(int key) : m_key(key) {}
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == m_key)
            seen = true;
        return false;
    }

private:
    int m_key;
};

// One turn of the event loop as the program's own loop takes it, deferred deletions included
// (processEvents alone leaves those that were asked for outside a running loop).
void runLoopOnce(bool waitForMore) {
    if (waitForMore)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    else
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

RoadScreens::RoadScreens(const QString& road) : m_dir(QStringLiteral(QUENLO_E2E_SCREENS)) {
    QDir(m_dir.filePath(road)).removeRecursively();
    m_dir.mkpath(road);
    m_dir.cd(road);
}

QImage windowPicture(QWidget& window) {
    // The display's own picture of where the window is, from the X root window: what a person
    // sees there, the OpenGL picture and whatever lies over it included; the widget's rendering
    // where the display gives none.
    QPixmap picture;
    if (QScreen* screen = window.screen(); screen != nullptr && window.isVisible()) {
        const QPoint origin = window.mapToGlobal(QPoint(0, 0));
        picture = screen->grabWindow(0, origin.x(), origin.y(), window.width(), window.height());
    }
    if (picture.isNull()) picture = window.grab();
    return picture.toImage();
}

int meanLightness(const QImage& picture) {
    if (picture.isNull()) return -1;
    qint64 sum = 0;
    int count = 0;
    const int stepX = std::max(1, picture.width() / 64);
    const int stepY = std::max(1, picture.height() / 64);
    for (int y = 0; y < picture.height(); y += stepY)
        for (int x = 0; x < picture.width(); x += stepX, ++count)
            sum += picture.pixelColor(x, y).lightness();
    return count > 0 ? int(sum / count) : -1;
}

bool RoadScreens::save(QWidget& window, const QString& step) {
    const QImage picture = windowPicture(window);
    const QString path = m_dir.filePath(
        QStringLiteral("%1-%2.png").arg(m_next++, 2, 10, QLatin1Char('0')).arg(step));
    return picture.save(path);
}

AppSession::AppSession(RoadScreens& screens) : m_screens(screens) {
    static bool prepared = false;
    if (!prepared) {
        startup::prepareApplication(*qApp);
        prepared = true;
    }
    m_services = std::make_unique<startup::AppServices>();
    m_steps = m_services->startupSteps();
    m_running.emplace(startup::runProgramStartup(&m_steps, &m_status));
}

AppSession::~AppSession() {
    // Closing the program: the window goes, then the services; what they left to the loop runs.
    m_services.reset();
    settle(100);
}

toolkit::Navigator& AppSession::navigator() {
    return *m_services->root().navigator();
}

app::MainPage* AppSession::bottomMainPage() {
    if (m_status > 0) return nullptr;
    const auto routes = navigator().routes();
    if (routes.empty() || routes.front()->name() != QStringLiteral("/appMain")) return nullptr;
    return routes.front()->content()->findChild<app::MainPage*>();
}

bool AppSession::waitForMainRoute(std::chrono::milliseconds bound) {
    if (!waitUntil([&] { return m_status > 0 || bottomMainPage() != nullptr; }, bound))
        return false;
    // The window has the keyboard, as the one a user works in.
    holdKeyboard();
    return bottomMainPage() != nullptr;
}

app::MainPage* AppSession::waitForMainPage(std::chrono::milliseconds bound) {
    if (!waitForMainRoute(bound)) return nullptr;
    answerNotices();
    return bottomMainPage();
}

QWidget* AppSession::waitForNotice() {
    if (m_noticesSeen || !waitForMainRoute(kStepBound)) return nullptr;
    return waitForShown(&window(), QStringLiteral("noticeDialog"), kNoticeBound);
}

bool AppSession::holdKeyboard() {
    if (window().isActiveWindow()) return true;
    window().activateWindow();
    return waitUntil([&] { return window().isActiveWindow(); }, std::chrono::milliseconds(2000));
}

void AppSession::answerNotices() {
    // The notices come once the main page has been drawn, after a read of the settings.
    if (m_noticesSeen) return;
    m_noticesSeen = true;
    QPointer<QWidget> dialog =
        waitForShown(&window(), QStringLiteral("noticeDialog"), kNoticeBound);
    while (dialog) {
        const QString body = shownText(findShown(dialog, QStringLiteral("noticeBody")));
        const QRegularExpressionMatch sum =
            QRegularExpression(QStringLiteral("(\\d+) \\+ (\\d+) = \\?$")).match(body);
        const QString pick =
            sum.hasMatch() ? QString::number(sum.captured(1).toInt() + sum.captured(2).toInt())
                           : app::noticeCloseLabel();
        QWidget* button = nullptr;
        for (QWidget* widget : shownWidgets(dialog))
            if (qobject_cast<QAbstractButton*>(widget) && shownText(widget) == pick)
                button = widget;
        if (button == nullptr) return;
        click(button);
        waitUntil([&] { return !dialog || !dialog->isVisible(); }, std::chrono::milliseconds(2000));
        dialog =
            waitForShown(&window(), QStringLiteral("noticeDialog"), std::chrono::milliseconds(300));
    }
}

QWidget* AppSession::openModule(app::ModuleName module) {
    app::MainPage* main = waitForMainPage();
    const int index = app::moduleTabIndex(module);
    if (main == nullptr || index < 0) return nullptr;
    if (!main->isMenuOpen()) {
        QWidget* button = findShown(main, QStringLiteral("menuButton"));
        if (button == nullptr) return nullptr;
        click(button);
    }
    QWidget* entry =
        waitForShown(main->menu(), QStringLiteral("menuEntry%1").arg(index), kStepBound);
    if (entry == nullptr) return nullptr;
    click(entry);
    if (!waitUntil([&] { return main->currentModule() == module && !main->isMenuOpen(); }))
        return nullptr;
    return main->modulePage(index);
}

QStringList AppSession::routeNames() {
    QStringList names;
    for (const toolkit::Route* route : navigator().routes()) names << route->name();
    return names;
}

QString AppSession::topRoute() {
    const toolkit::Route* route = navigator().currentRoute();
    return route != nullptr ? route->name() : QString();
}

bool AppSession::waitForTopRoute(const QString& name, std::chrono::milliseconds bound) {
    return waitUntil([&] { return topRoute() == name; }, bound);
}

void AppSession::shot(const QString& step) {
    settle();
    m_screens.save(window(), step);
}

QList<QWidget*> shownWidgets(QWidget* root) {
    QList<QWidget*> shown;
    if (root == nullptr || !root->isVisible()) return shown;
    shown << root;
    for (QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        shown << shownWidgets(child);
    return shown;
}

QWidget* findShown(QWidget* root, const QString& objectName) {
    for (QWidget* widget : shownWidgets(root))
        if (widget->objectName() == objectName) return widget;
    return nullptr;
}

QWidget* waitForShown(QWidget* root, const QString& objectName, std::chrono::milliseconds bound) {
    QWidget* found = nullptr;
    waitUntil([&] { return (found = findShown(root, objectName)) != nullptr; }, bound);
    return found;
}

QString shownText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    // A button whose name is drawn inside it carries it as its accessible name.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text().isEmpty() ? button->accessibleName() : button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    return {};
}

QWidget* waitForText(QWidget* root, const QString& text, std::chrono::milliseconds bound) {
    QWidget* found = nullptr;
    waitUntil(
        [&] {
            for (QWidget* widget : shownWidgets(root))
                if (shownText(widget) == text) return (found = widget) != nullptr;
            return false;
        },
        bound);
    return found;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const QDeadlineTimer deadline(bound);
    QTimer tick;  // wakes the wait below when nothing else arrives
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        runLoopOnce(true);
    }
    return true;
}

void settle(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) runLoopOnce(false);
}

void click(QWidget* widget) {
    clickAt(widget, widget->rect().center());
}

void clickAt(QWidget* widget, QPoint point) {
    // Through the window at that place, as the window system gives a click: whatever lies over
    // the widget there (a dialog's barrier, an overlay) gets it instead.
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      widget->mapTo(top, point));
}

void pressKey(QWidget& window, Qt::Key key) {
    QTest::keyClick(window.windowHandle(), key);
}

void typeAndEnter(QWidget* widget, const QString& text) {
    if (!widget->hasFocus()) click(widget);
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    bool ascii = true;
    for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        QTest::keyClicks(widget, text);
    } else {
        // Text beyond the keyboard's keys comes from the input method, committed at once.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(widget, &commit);
    }
    QTest::keyClick(widget, Qt::Key_Return);
}

bool pressKeyOnDisplay(XInput& x, Qt::Key key, std::chrono::milliseconds bound) {
    KeyPressSeen seen(key);
    qApp->installEventFilter(&seen);
    x.key(key);
    const bool taken = waitUntil([&] { return seen.seen; }, bound);
    qApp->removeEventFilter(&seen);
    return taken;
}

bool answersKeyPress(QWidget& window, std::chrono::milliseconds bound) {
    // A key that no page binds, given as the window system gives keys: queued behind whatever
    // the UI thread has to do now.
    constexpr int kKey = Qt::Key_F20;
    KeyPressSeen seen(kKey);
    qApp->installEventFilter(&seen);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, kKey, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, kKey, Qt::NoModifier));
    const bool answered = waitUntil([&] { return seen.seen; }, bound);
    qApp->removeEventFilter(&seen);
    return answered;
}

std::string describeShown(QWidget* root) {
    std::ostringstream out;
    for (QWidget* widget : shownWidgets(root)) {
        out << widget->metaObject()->className();
        if (!widget->objectName().isEmpty()) out << " #" << widget->objectName().toStdString();
        if (const QString text = shownText(widget); !text.isEmpty())
            out << " \"" << text.left(60).toStdString() << '"';
        out << '\n';
    }
    return out.str();
}

}  // namespace quenlo::e2e
