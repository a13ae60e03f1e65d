/*
 * Builds the sheet and keeps it in step with the ReaderLook. A user's choice runs from the slider
 * or a chip to the look, through the detached choose tasks when there is a settings store and
 * directly otherwise. The look's change signals then lead back to follow(), which sets the slider
 * and the chips from the look's values. Geometry is separate: the sheet covers the page as a
 * backdrop, and place() puts the panel at its bottom edge.
 */
#include "pages/reader/reader_settings_sheet.h"

#include "app/detached_task.h"
#include "app/ui_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quenlo::pages::reader {

namespace {

constexpr double kStep = (kReaderFontMax - kReaderFontMin) / kReaderFontDivisions;

QString hexOf(QRgb c) {
    return QColor::fromRgba(c).name(QColor::HexRgb);
}

}  // namespace

// Counts stops from the minimum: with a range of 10 to 50 and a step of 4, size 20 lies at 2.5. A
// step up takes floor(2.5) + 1 = 3, size 22; a step down takes ceil(2.5) - 1 = 1 + 1 = 2, size 18.
// From 22, exactly on stop 3, they give 26 and 18. The 1e-9 keeps a quotient that rounding left
// just beside a whole number from repeating or skipping a stop, and min and max hold the ends.
double ReaderSettingsSheet::stopAfter(int action) const {
    // The value is still the one before the action; the position is where the action put it.
    const double now = m_slider->value();
    const double above = (now - kReaderFontMin) / kStep;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
        case QAbstractSlider::SliderPageStepAdd:
            return std::min(kReaderFontMax,
                            kReaderFontMin + (std::floor(above + 1e-9) + 1) * kStep);
        case QAbstractSlider::SliderSingleStepSub:
        case QAbstractSlider::SliderPageStepSub:
            return std::max(kReaderFontMin, kReaderFontMin + (std::ceil(above - 1e-9) - 1) * kStep);
        default:
            return readerFontStop(m_slider->sliderPosition());
    }
}

ReaderSettingsSheet::ReaderSettingsSheet(ReaderLook& look, app::SettingsStore* settings,
                                         QWidget* page)
    : QWidget(page), m_look(look), m_settings(settings) {
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("background: transparent;"));
    m_panel = new QWidget(this);
    m_panel->setObjectName("readerSheet");
    m_panel->setAttribute(Qt::WA_StyledBackground, true);
    m_panel->setStyleSheet(
        QStringLiteral("#readerSheet { background: palette(window); "
                       "border-top-left-radius: 12px; "
                       "border-top-right-radius: 12px; }"));
    auto* rows = new QVBoxLayout(m_panel);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(12);

    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(
        new QLabel(app::lookupUiText(QStringLiteral("字号"), QStringLiteral("readerFont"))));
    // The slider's values are font sizes, so that a size between two stops (the default 20) has
    // its place; every move the user makes lands on a stop.
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(int(kReaderFontMin), int(kReaderFontMax));
    m_slider->setSingleStep(int(kStep));
    m_slider->setPageStep(int(kStep));
    fontRow->addWidget(m_slider, 1);
    rows->addLayout(fontRow);
    // Qt emits actionTriggered after it has moved the slider position and before it takes that
    // position as the value. Correcting the position here means valueChanged reports the stop,
    // without the raw position in between.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        m_slider->setSliderPosition(int(std::lround(stopAfter(action))));
    });
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        const double size = value;
        if (m_settings)
            app::runDetached(chooseReaderFontSize(*m_settings, m_look, size), "reader_fsize");
        else
            m_look.setFontSize(size);
    });

    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(
        new QLabel(app::lookupUiText(QStringLiteral("颜色"), QStringLiteral("readerColor"))));
    auto* chipsBox = new QWidget;
    auto* chips = new QHBoxLayout(chipsBox);
    chips->setContentsMargins(0, 0, 0, 0);
    const QString read = app::lookupUiText(QStringLiteral("阅读"), QStringLiteral("read"));
    for (int i = 0; i < int(readerColorPresets().size()); ++i) {
        const ReaderColorPreset& preset = readerColorPresets()[std::size_t(i)];
        auto* chip = new QToolButton;
        chip->setText(read);
        chip->setFixedSize(56, 32);
        chip->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; color: %2; "
                           "border: 1px solid palette(mid); border-radius: 6px; }"
                           "QToolButton:checked { border: 2px solid palette(highlight); }")
                .arg(hexOf(preset.background), hexOf(preset.text)));
        chip->setCheckable(true);
        connect(chip, &QToolButton::clicked, this, [this, i] {
            if (m_settings)
                app::runDetached(chooseReaderPreset(*m_settings, m_look, i), "reader_color");
            else
                m_look.setPresetIndex(i);
        });
        chips->addWidget(chip);
        m_chips.push_back(chip);
    }
    auto* chipScroll = new QScrollArea;
    chipScroll->setWidget(chipsBox);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height includes the horizontal scroll bar, so that the bar does not cover the chips when
    // the row is wider than the sheet.
    chipScroll->setFixedHeight(chipsBox->sizeHint().height() +
                               chipScroll->horizontalScrollBar()->sizeHint().height() + 4);
    colourRow->addWidget(chipScroll, 1);
    rows->addLayout(colourRow);

    connect(&m_look, &ReaderLook::presetChanged, this, &ReaderSettingsSheet::follow);
    connect(&m_look, &ReaderLook::fontSizeChanged, this, &ReaderSettingsSheet::follow);
    follow();
    setGeometry(page->rect());
    // A widget that is not shown yet gets its resize event only on showing, so the panel is placed
    // here once by hand.
    place();
}

void ReaderSettingsSheet::follow() {
    // A size between two stops (the default 20) is shown where it is until the user moves it.
    const QSignalBlocker quiet(m_slider);
    // Without the blocker this would emit valueChanged, and a size that came from the look would
    // be chosen and stored again. The chips need no blocker: setChecked() does not emit clicked,
    // the signal they are connected to.
    m_slider->setValue(int(std::lround(m_look.fontSize())));
    for (int i = 0; i < int(m_chips.size()); ++i)
        m_chips[std::size_t(i)]->setChecked(i == m_look.presetIndex());
}

// Only a press outside the panel closes the sheet. Deletion is deferred because this handler still
// runs on the object; the panel and its controls go with it as children.
void ReaderSettingsSheet::mousePressEvent(QMouseEvent* event) {
    if (!m_panel->geometry().contains(event->position().toPoint())) deleteLater();
}

void ReaderSettingsSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ReaderSettingsSheet::place() {
    // In landscape the sheet is at most as wide as the screen is high.
    const int w = width() > height() ? std::min(width(), height()) : width();
    // The panel takes its preferred height up to 90 % of the sheet, centred and flush with the
    // bottom. On a sheet of 800 by 600 it is 600 wide, starts at x = 100 and is at most 540 high.
    const int h = std::min(m_panel->sizeHint().height(), int(height() * 0.9));
    m_panel->setGeometry((width() - w) / 2, height() - h, w, h);
}

}  // namespace quenlo::pages::reader
