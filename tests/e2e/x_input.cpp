/*
 * Sends fake pointer and key events through XTest on a separate X connection, and takes pictures
 * of the screen through Qt. An input call works out a point or a key code, queues the events and
 * ends with a sync, so the server has processed them when it returns. Whether the app has reacted
 * by then is a separate matter that a test has to wait for. Without a usable display the input
 * calls do nothing.
 */
#include "e2e/x_input.h"

#include "e2e/app_session.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quenlo::e2e {

namespace {

struct KeyName {
    Qt::Key key;
    KeySym symbol;
};

constexpr KeyName kKeys[] = {
    {Qt::Key_Space, XK_space}, {Qt::Key_Left, XK_Left},           {Qt::Key_Right, XK_Right},
    {Qt::Key_Up, XK_Up},       {Qt::Key_Down, XK_Down},           {Qt::Key_Escape, XK_Escape},
    {Qt::Key_Tab, XK_Tab},     {Qt::Key_Return, XK_Return},       {Qt::Key_Home, XK_Home},
    {Qt::Key_End, XK_End},     {Qt::Key_Backspace, XK_BackSpace},
};

// Letters are found by their distance from A: Qt::Key_C is 2 past Qt::Key_A, giving XK_a + 2, the
// lower-case c, which needs no Shift.
KeySym symbolOf(Qt::Key key) {
    for (const KeyName& name : kKeys)
        if (name.key == key) return name.symbol;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return XK_a + (key - Qt::Key_A);
    return NoSymbol;
}

constexpr unsigned kLeftButton = 1;
constexpr int kKeyHoldMs = 60;

}  // namespace

XInput::XInput() {
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) return;
    int event = 0, error = 0, major = 0, minor = 0;
    // Closing and clearing the pointer here makes available() false and keeps the destructor from
    // closing the connection twice.
    if (!XTestQueryExtension(m_display, &event, &error, &major, &minor)) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

XInput::~XInput() {
    if (m_display != nullptr) XCloseDisplay(m_display);
}

void XInput::flush() {
    // XSync also waits for the server to process the requests, which XFlush would not; False keeps
    // queued events.
    XSync(m_display, False);
}

void XInput::moveTo(QPoint global) {
    if (!available()) return;
    // Screen -1 means the screen the pointer is on now.
    XTestFakeMotionEvent(m_display, -1, global.x(), global.y(), CurrentTime);
    flush();
}

void XInput::clickAt(QPoint global) {
    if (!available()) return;
    moveTo(global);
    XTestFakeButtonEvent(m_display, kLeftButton, True, CurrentTime);
    XTestFakeButtonEvent(m_display, kLeftButton, False, CurrentTime);
    flush();
}

void XInput::click(const QWidget* widget) {
    clickAt(screenCentre(widget));
}

// Does not check available(), so callers must. Shift goes down before the key and up after it, so
// it covers the whole stroke.
void XInput::tap(unsigned keyCode, bool shifted) {
    const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
    if (shifted) XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
    // Held for a moment, as a finger holds it: the app sees a press, then a release.
    XTestFakeKeyEvent(m_display, keyCode, True, CurrentTime);
    // Without this the press could sit in Xlib's buffer during the wait and reach the server
    // together with the release.
    flush();
    settle(kKeyHoldMs);
    XTestFakeKeyEvent(m_display, keyCode, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
    flush();
}

void XInput::key(Qt::Key key) {
    if (!available()) return;
    const KeyCode code = XKeysymToKeycode(m_display, symbolOf(key));
    if (code != 0) tap(code, false);
}

void XInput::type(const QString& text) {
    if (!available()) return;
    for (const QChar c : text) {
        // The printable ASCII keysyms are the characters' own codes.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) continue;
        const KeySym symbol = c.unicode();
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        if (code == 0) continue;
        // Shift is needed when the key's unshifted symbol differs: for 'A' the key gives 'a', so
        // Shift is held; for 'a' it is not.
        tap(code, XkbKeycodeToKeysym(m_display, code, 0, 0) != symbol);
    }
}

bool XInput::fakeKey(Qt::Key key, bool down) {
    if (!available()) return false;
    const KeyCode code = XKeysymToKeycode(m_display, symbolOf(key));
    if (code == 0) return false;
    XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
    flush();
    return true;
}

// The key stays down on the server until release() is called for it.
void XInput::press(Qt::Key key) {
    fakeKey(key, true);
}

void XInput::release(Qt::Key key) {
    fakeKey(key, false);
}

QPoint screenCentre(const QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

QImage screenPicture(QRect global) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    // Window 0 is the root window: the whole display as it is shown.
    return screen->grabWindow(0, global.x(), global.y(), global.width(), global.height()).toImage();
}

QImage screenPictureOf(const QWidget* widget) {
    return screenPicture(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
}

}  // namespace quenlo::e2e
