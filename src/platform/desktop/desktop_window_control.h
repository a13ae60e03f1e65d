#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace quenlo::platform {

// Window control of a desktop app over its one top-level window: aspect ratio, minimum size,
// bounds, full screen and the primary display's visible area. The ratio is held while the user
// resizes by correcting the height after each resize. UI thread; the window is not owned and may
// go away (calls then do nothing).
class DesktopWindowControl : public QObject {
    Q_OBJECT
public:
    explicit DesktopWindowControl(QObject* parent = nullptr);

    // Starts controlling `window`. Calls before this one do nothing.
    void initialise(QWidget* window);
    QWidget* window() const { return m_window; }

    // Width / height kept while resizing; 0 turns the rule off.
    void setAspectRatio(double ratio);
    double aspectRatio() const { return m_aspectRatio; }
    void setMinimumSize(QSize size);
    // Moves and resizes the window; `animate` is accepted for the callers' sake and ignored: a
    // widget window has no animated move.
    void setBounds(const QRect& bounds, bool animate = false);
    void setSize(QSize size, bool animate = false);
    // Moves the window so that its centre is the centre of the primary display's visible area.
    void centre();
    void setFullScreen(bool on);
    bool isFullScreen() const;

    // The primary display's area without the panels and docks; empty when there is no display.
    static QRect primaryDisplayVisibleArea();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    double m_aspectRatio = 0;
    bool m_correcting = false;
};

}  // namespace quenlo::platform
