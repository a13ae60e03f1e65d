#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quenlo::toolkit {

// Tells a page when the application goes to the background and when it comes back: the
// background is the application hidden or suspended by the system
// (QGuiApplication::applicationStateChanged), or the page's window minimised. Losing the focus to
// another window is not the background. Each change is told once: `paused` on going, `resumed`
// on coming back. The page's window is found again whenever the page is shown (a page is built
// before it is put into its window). UI thread; the page's owner of it destroys it before the
// page, and nothing is told once it is gone.
class AppLifecycleObserver : public QObject {
public:
    AppLifecycleObserver(QWidget* page, std::function<void()> paused,
                         std::function<void()> resumed);

    bool inBackground() const { return m_background; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void update();
    bool computeBackground() const;

    QPointer<QWidget> m_page;
    QPointer<QWidget> m_window;  // the page's top-level widget, whose state changes are watched
    std::function<void()> m_paused;
    std::function<void()> m_resumed;
    Qt::ApplicationState m_applicationState;
    bool m_background = false;
};

}  // namespace quenlo::toolkit
