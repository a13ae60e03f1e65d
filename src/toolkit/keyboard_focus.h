#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quenlo::toolkit {

// Keyboard use of every window of the application, as desktop users expect it:
// - the control that Tab, Shift+Tab or a shortcut gave the focus shows a focus ring, a rounded
//   2 px outline in its palette's highlight colour (the theme's primary colour) drawn over the
//   control's edge and cut to the part of it that is shown; the ring follows the control when it
//   moves or is scrolled, comes back when the window gets the focus back, and goes when the focus
//   goes or a click moves it;
// - Return and Enter press a focused button (any QAbstractButton) as Space does.
// Only controls that take the focus by Tab get the ring: a page-wide key area that is given the
// focus for its keys (a player, a reader) never shows one. The ring is a widget of its own over
// the window's widgets, transparent to the mouse.
// Watches the whole application while it lives. UI thread; one per application.
class KeyboardFocus : public QObject {
public:
    explicit KeyboardFocus(QObject* parent = nullptr);
    ~KeyboardFocus() override;

    // The control that shows the ring now; null when none does.
    QWidget* ringedWidget() const;
    // The ring itself while it is shown (for readers such as tests); null otherwise.
    QWidget* ring() const;

    // The ring's outline width and corner radius, in logical pixels.
    static constexpr int kRingWidth = 2;
    static constexpr int kRingRadius = 6;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusArrived(QWidget* widget, Qt::FocusReason reason);
    void placeSoon();
    void place();
    void hideRing();

    QPointer<QWidget> m_target;  // the control that shows the ring
    QMetaObject::Connection m_targetGone;
    QPointer<QWidget> m_ring;     // child of the target's window; made on first use
    bool m_keyboardUsed = false;  // the last press came from the keyboard, not a pointer
    bool m_placePending = false;
};

}  // namespace quenlo::toolkit
