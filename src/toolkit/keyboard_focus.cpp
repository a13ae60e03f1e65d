#include "toolkit/keyboard_focus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace quenlo::toolkit {

namespace {

// The outline itself: a rounded rectangle along the inside of its bounds, in one colour.
class FocusRingView : public QWidget {
public:
    explicit FocusRingView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void setColor(const QColor& color) {
        if (color == m_color) return;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_color, KeyboardFocus::kRingWidth));
        painter.setBrush(Qt::NoBrush);
        const double half = KeyboardFocus::kRingWidth / 2.0;
        const QRectF line = QRectF(rect()).adjusted(half, half, -half, -half);
        const double radius =
            std::min({double(KeyboardFocus::kRingRadius), line.width() / 2, line.height() / 2});
        painter.drawRoundedRect(line, radius, radius);
    }

private:
    QColor m_color;
};

bool isKeyboardReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

// The focus leaves for a while and comes back to the same control: another window, a popup.
bool isPassingReason(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

// Return or Enter (the keypad's too) with no other modifier held.
bool isPressKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           held == Qt::NoModifier;
}

}  // namespace

KeyboardFocus::KeyboardFocus(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

KeyboardFocus::~KeyboardFocus() {
    qApp->removeEventFilter(this);
    delete m_ring.data();
}

QWidget* KeyboardFocus::ringedWidget() const {
    return ring() != nullptr ? m_target.data() : nullptr;
}

QWidget* KeyboardFocus::ring() const {
    return m_ring && m_ring->isVisible() ? m_ring.data() : nullptr;
}

bool KeyboardFocus::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            m_keyboardUsed = true;
            auto* button = qobject_cast<QAbstractButton*>(watched);
            auto* key = static_cast<QKeyEvent*>(event);
            if (button != nullptr && button->hasFocus() && button->isEnabled() &&
                isPressKey(*key)) {
                if (!key->isAutoRepeat()) button->animateClick();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            m_keyboardUsed = false;
            break;
        case QEvent::FocusIn:
            if (auto* widget = qobject_cast<QWidget*>(watched))
                focusArrived(widget, static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::FocusOut:
            if (watched == m_target) {
                if (!isPassingReason(static_cast<QFocusEvent*>(event)->reason()))
                    m_target = nullptr;
                hideRing();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::PaletteChange:
        case QEvent::ZOrderChange:
            if (m_target && watched != m_ring && watched->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(watched);
                // Moves of the control or of what holds it (a scroll), and widgets raised over the
                // ring in its window.
                if (widget == m_target || widget->isAncestorOf(m_target) ||
                    (m_ring && widget->parentWidget() == m_ring->parentWidget()))
                    placeSoon();
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardFocus::focusArrived(QWidget* widget, Qt::FocusReason reason) {
    if (isPassingReason(reason) && widget == m_target) {
        placeSoon();
        return;
    }
    QObject::disconnect(m_targetGone);
    m_target = nullptr;
    if (isKeyboardReason(reason) && m_keyboardUsed &&
        (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
        m_target = widget;
        m_targetGone = connect(widget, &QObject::destroyed, this, [this] { hideRing(); });
        placeSoon();
    } else {
        hideRing();
    }
}

void KeyboardFocus::placeSoon() {
    if (m_placePending) return;
    m_placePending = true;
    QTimer::singleShot(0, this, [this] {
        m_placePending = false;
        place();
    });
}

void KeyboardFocus::place() {
    if (!m_target || !m_target->isVisible() || !m_target->hasFocus()) {
        hideRing();
        return;
    }
    QWidget* window = m_target->window();
    // The part of the control that its holders (a scrolled list, a clipped bar) let show.
    const QRect box(m_target->mapTo(window, QPoint(0, 0)), m_target->size());
    QRect shown = box;
    for (QWidget* holder = m_target->parentWidget(); holder != nullptr && holder != window;
         holder = holder->parentWidget())
        shown &= QRect(holder->mapTo(window, QPoint(0, 0)), holder->size());
    shown &= window->rect();
    if (shown.isEmpty()) {
        hideRing();
        return;
    }
    if (m_ring && m_ring->parentWidget() != window) delete m_ring.data();
    if (!m_ring) m_ring = new FocusRingView(window);
    auto* ring = static_cast<FocusRingView*>(m_ring.data());
    ring->setColor(m_target->palette().color(QPalette::Highlight));
    ring->setGeometry(box);
    ring->setMask(QRegion(shown.translated(-box.topLeft())));
    ring->show();
    ring->raise();
}

void KeyboardFocus::hideRing() {
    if (m_ring) m_ring->hide();
}

}  // namespace quenlo::toolkit
