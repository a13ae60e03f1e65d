#pragma once

// Input as the person gives it, through the X server: the XTest extension fakes the mouse and
// the keyboard on the display the app runs on, so events reach the app as real ones do (the
// window system's stacking, grabs and keyboard focus decide who gets them), unlike QTest, which
// hands events to a widget directly. Pictures come from the X root window: what the display
// shows. UI thread; the display is the app's ($DISPLAY).

#include <QImage>
#include <QPoint>
#include <QRect>

#include <Qt>

class QWidget;
struct _XDisplay;

namespace quenlo::e2e {

class XInput {
public:
    // Opens a connection of its own to the display; available() is false where there is none
    // or the server lacks XTest.
    XInput();
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool available() const { return m_display != nullptr; }
    // The pointer to a point of the screen (global coordinates).
    void moveTo(QPoint global);
    // A left click there: moved, pressed, released.
    void clickAt(QPoint global);
    // The middle of a shown widget, moved to and clicked.
    void click(const QWidget* widget);
    // A key pressed and released: Space, the arrows, Escape, Tab, Return, Home, End,
    // Backspace and the letter keys.
    void key(Qt::Key key);
    // Printable ASCII text typed key by key, with Shift held where the keyboard needs it.
    void type(const QString& text);
    // The same key pressed down, and let go: a held key between the two.
    void press(Qt::Key key);
    void release(Qt::Key key);

private:
    void flush();
    // A key code pressed and released, with Shift held around it when `shifted`.
    void tap(unsigned keyCode, bool shifted);
    // The key of the display for `key`, pressed down or let go; false when it has none.
    bool fakeKey(Qt::Key key, bool down);
    _XDisplay* m_display = nullptr;
};

// The widget's middle on the screen.
QPoint screenCentre(const QWidget* widget);
// The screen's picture of a rectangle of it (global coordinates), from the X root window.
QImage screenPicture(QRect global);
// The screen's picture of where the widget is.
QImage screenPictureOf(const QWidget* widget);

}  // namespace quenlo::e2e
