#include "toolkit/toast_host.h"

#include "toolkit/css_color.h"

#include <QGraphicsOpacityEffect>
#include <QStyle>

namespace quenlo::toolkit {

namespace {
constexpr const char* kToastHostProperty = "quenlo_toast_host";

// One toast's life: fade in, wait, fade out, remove; each step a frame-driven animation.
class ToastLife : public QObject {
public:
    ToastLife(QLabel* label, OverlayHost& overlay, FrameScheduler& frames, qint64 animationMs,
              qint64 displayMs)
        : QObject(label),
          m_label(label),
          m_overlay(overlay),
          m_effect(new QGraphicsOpacityEffect(label)),
          m_fadeIn(frames, animationMs, QEasingCurve::Linear, this),
          m_hold(frames, displayMs, QEasingCurve::Linear, this),
          m_fadeOut(frames, animationMs, QEasingCurve::Linear, this) {
        m_effect->setOpacity(0);
        label->setGraphicsEffect(m_effect);
        connect(&m_fadeIn, &TimedAnimation::progressed, this,
                [this](double v) { m_effect->setOpacity(v); });
        connect(&m_fadeIn, &TimedAnimation::finished, &m_hold, &TimedAnimation::start);
        connect(&m_hold, &TimedAnimation::finished, &m_fadeOut, &TimedAnimation::start);
        connect(&m_fadeOut, &TimedAnimation::progressed, this,
                [this](double v) { m_effect->setOpacity(1 - v); });
        connect(&m_fadeOut, &TimedAnimation::finished, this, [this] { m_overlay.remove(m_label); });
        m_fadeIn.start();
    }

private:
    QLabel* m_label;
    OverlayHost& m_overlay;
    QGraphicsOpacityEffect* m_effect;
    TimedAnimation m_fadeIn, m_hold, m_fadeOut;
};

}  // namespace

ToastHost::ToastHost(OverlayHost& overlay, FrameScheduler& frames, Defaults defaults)
    : QObject(&overlay), m_overlay(overlay), m_frames(frames), m_defaults(defaults) {
    overlay.area()->setProperty(kToastHostProperty, QVariant::fromValue<QObject*>(this));
}

QLabel* ToastHost::show(const QString& text, const ToastOptions& options) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("toast"));
    label->setLayoutDirection(m_defaults.direction);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("QLabel#toast { background: %1; color: %2; "
                                        "border-radius: %3px; padding: 8px 16px; }")
                             .arg(cssColor(options.background.value_or(m_defaults.background)),
                                  cssColor(options.textColor.value_or(m_defaults.textColor)))
                             .arg(options.cornerRadius));
    const int maxWidth = std::max(80, m_overlay.area()->width() * 4 / 5);
    label->setMaximumWidth(maxWidth);
    label->adjustSize();
    const QRect place = placeFor(label->size(), options);
    m_overlay.insert(label, place.topLeft());
    label->resize(place.size());
    new ToastLife(label, m_overlay, m_frames, m_defaults.animationMs, options.displayMs);
    std::erase_if(m_toasts,
                  [](const QPointer<QLabel>& t) { return t.isNull() || !t->isVisible(); });
    m_toasts.emplace_back(label);
    return label;
}

std::vector<QLabel*> ToastHost::toasts() const {
    std::vector<QLabel*> out;
    for (const auto& t : m_toasts)
        if (t && m_overlay.contains(t)) out.push_back(t);
    return out;
}

QRect ToastHost::placeFor(QSize size, const ToastOptions& options) const {
    const Qt::Alignment alignment = options.alignment.value_or(m_defaults.alignment);
    const QPoint offset = options.alignment ? options.offset : m_defaults.offset + options.offset;
    QRect box =
        QStyle::alignedRect(m_defaults.direction, alignment, size, m_overlay.area()->rect());
    return box.translated(offset);
}

ToastHost* ToastHost::of(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant host = w->property(kToastHostProperty);
        if (host.isValid()) return qobject_cast<ToastHost*>(host.value<QObject*>());
    }
    return nullptr;
}

}  // namespace quenlo::toolkit
