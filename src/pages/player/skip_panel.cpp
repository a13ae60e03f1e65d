#include "pages/player/skip_panel.h"

#include "app/ui_texts.h"
#include "toolkit/icon_table.h"
#include "toolkit/track_click.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

namespace quenlo::pages::player {

namespace {
constexpr int kSkipMaxMs = 900000;
constexpr int kSkipStepMs = 1000;

QToolButton* glyphButton(QWidget* parent, toolkit::IconRole role, const char* name) {
    QToolButton* button = toolkit::makeGlyphButton(role, 18, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}
// The value in whole seconds (ms), nearest first.
int wholeSeconds(int ms) {
    return (ms + kSkipStepMs / 2) / kSkipStepMs * kSkipStepMs;
}
}  // namespace

SkipPanel::SkipPanel(VideoPlayerSession& session, QWidget* parent)
    : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("skipPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    addRow(SkipPart::Opening, app::lookupUiText(QStringLiteral("片头"), QStringLiteral("startPos")),
           layout);
    addRow(SkipPart::Ending, app::lookupUiText(QStringLiteral("片尾"), QStringLiteral("endPos")),
           layout);
    setMinimumWidth(360);
}

void SkipPanel::addRow(SkipPart part, const QString& label, QVBoxLayout* layout) {
    Row& row = m_rows[int(part)];
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(label, this));
    head->addStretch();
    row.value = new QLabel(this);
    head->addWidget(row.value);
    layout->addLayout(head);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(3);
    row.less = glyphButton(this, toolkit::IconRole::SkipLess, "less");
    row.more = glyphButton(this, toolkit::IconRole::SkipMore, "more");
    row.slider = new QSlider(Qt::Horizontal, this);
    row.slider->setRange(0, kSkipMaxMs);
    row.slider->setSingleStep(kSkipStepMs);
    row.slider->setPageStep(kSkipStepMs);
    // A click on the track is a drag to the clicked length and its release: the value is stored.
    toolkit::jumpToClickedSpot(row.slider);
    controls->addWidget(row.less);
    controls->addWidget(row.slider, 1);
    controls->addWidget(row.more);
    layout->addLayout(controls);

    connect(row.less, &QToolButton::clicked, this, [this, part] { m_session.stepSkip(part, -1); });
    connect(row.more, &QToolButton::clicked, this, [this, part] { m_session.stepSkip(part, 1); });
    // A drag posts each new length; its release writes and reports once.
    // The handle stops on whole seconds only: a position between is moved to the nearest one,
    // which is then posted.
    connect(row.slider, &QSlider::sliderMoved, this, [this, part](int value) {
        if (const int whole = wholeSeconds(value); whole != value) {
            m_rows[int(part)].slider->setSliderPosition(whole);
            return;
        }
        m_session.dragSkip(part, value);
    });
    // A press on the track has moved the handle there before the press counts as a drag: that
    // move is the drag's first change.
    connect(row.slider, &QSlider::sliderPressed, this, [this, part] {
        QSlider* slider = m_rows[int(part)].slider;
        const int value = slider->value();
        const std::int64_t shown = part == SkipPart::Opening ? m_session.holder().openingMs.value()
                                                             : m_session.holder().endingMs.value();
        if (const int whole = wholeSeconds(value); whole != value)
            slider->setSliderPosition(whole);
        else if (value != std::clamp<std::int64_t>(shown, 0, kSkipMaxMs))
            m_session.dragSkip(part, value);
    });
    connect(row.slider, &QSlider::sliderReleased, this,
            [this, part] { m_session.releaseSkip(part, m_rows[int(part)].slider->value()); });
    auto& notifier =
        part == SkipPart::Opening ? m_session.holder().openingMs : m_session.holder().endingMs;
    connect(&notifier, &toolkit::ChangeNotifier::changed, this, [this, part] { refresh(part); });
    refresh(part);
}

void SkipPanel::refresh(SkipPart part) {
    Row& row = m_rows[int(part)];
    const std::int64_t ms = part == SkipPart::Opening ? m_session.holder().openingMs.value()
                                                      : m_session.holder().endingMs.value();
    row.value->setText(formatPlayTime(ms * 1000, true));
    if (!row.slider->isSliderDown()) {
        const QSignalBlocker quiet(row.slider);
        row.slider->setValue(int(std::clamp<std::int64_t>(ms, 0, kSkipMaxMs)));
    }
}

}  // namespace quenlo::pages::player
