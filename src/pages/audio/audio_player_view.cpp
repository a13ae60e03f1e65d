/*
 * Draws the player part of an audio page and turns its widgets into session commands. Control runs
 * in a loop: a click, drag or key calls the session, the session's notifiers fire, and the rows,
 * buttons or progress are redrawn from its current values. Rows come through callbacks and are
 * rebuilt when the current index changes; previous and next go to callbacks that the page may set
 * after construction. Requests to scroll to a row take effect only after the first layout, when
 * the viewport has a height to centre in.
 */
#include "pages/audio/audio_player_view.h"

#include "pages/audio/data/audio_page_rules.h"
#include "toolkit/animation.h"
#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"
#include "toolkit/track_click.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace quenlo::pages::audio {

using toolkit::IconRole;

namespace {

constexpr int kBarHeight = 56;
// Space between the page's sides and the rows, the progress row and the controls.
constexpr int kSidePadding = 12;

// Draws each row inside the page's side padding: the rows' marks and titles stand in from the
// page's edges as the time texts and controls below do.
class InsetRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Works on a copy of the option, so only the drawing moves in: a row 400 wide is painted from
    // 12 to 388 while clicks still count across its full width.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem inset(option);
        inset.rect.adjust(kSidePadding, 0, -kSidePadding, 0);
        QStyledItemDelegate::paint(painter, inset, index);
    }
};

// The glyph of a role as an icon for list rows.
QIcon glyphIcon(IconRole role, int size, QColor color) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const toolkit::IconGlyph glyph = toolkit::iconFor(role);
    painter.setFont(toolkit::glyphFont(glyph, size));
    painter.setPen(color);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, toolkit::glyphText(glyph));
    return QIcon(pixmap);
}

QLabel* timeLabel() {
    auto* label = new QLabel(audioTimeText(std::chrono::microseconds(0)));
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    // As wide as the sample, so the label keeps its width while the time runs.
    label->setFixedWidth(QFontMetrics(font).horizontalAdvance(QLatin1String(kAudioTimeSample)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

// The widgets are made without a parent and get one as their layouts are joined to this view's.
AudioPlayerView::AudioPlayerView(AudioPageSession& session, QString title, Rows rows,
                                 QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_rows(std::move(rows)),
      m_title(new QLabel(std::move(title))),
      m_list(new QListWidget),
      m_slider(new QSlider(Qt::Horizontal)),
      m_elapsed(timeLabel()),
      m_total(timeLabel()),
      m_controls(new QHBoxLayout),
      m_speed(new QToolButton),
      m_previous(toolkit::makeGlyphButton(IconRole::PlayerPrevious, 30)),
      m_play(toolkit::makeGlyphButton(IconRole::PlayerPlay, 40)),
      m_next(toolkit::makeGlyphButton(IconRole::PlayerNext, 30)),
      m_scroll(toolkit::makeListScrollAnimation(this)),
      m_cover(new QLabel),
      m_turn(new QVariantAnimation(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);

    auto* bar = new QWidget;
    bar->setFixedHeight(kBarHeight);
    auto* barRow = m_bar = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 12, 0);
    auto* back = toolkit::makeGlyphButton(IconRole::Back, 22);
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto* navigator = toolkit::Navigator::of(this)) navigator->maybePop();
    });
    barRow->addWidget(back);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(18);
    m_title->setFont(titleFont);
    // The title's own width is ignored, so a long one is cut off instead of widening the page.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    barRow->addWidget(m_title, 1);
    m_cover->setFixedSize(36, 36);
    barRow->addWidget(m_cover);
    column->addWidget(bar);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(kTurnMs);
    // -1 loops without end; 360 degrees looks the same as 0, so the restart does not show.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& angle) { drawCover(angle.toDouble()); });

    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(0);
    // Holds because rebuildRows gives every row the same height; it lets the list skip measuring
    // each one.
    m_list->setUniformItemSizes(true);
    // Makes the scroll bar count pixels, the unit that rowOffset's targets are in.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont rowFont = m_list->font();
    rowFont.setPixelSize(kRowFontSize);
    m_list->setFont(rowFont);
    m_list->setIconSize(QSize(kRowFontSize + 4, kRowFontSize + 4));
    m_list->setItemDelegate(new InsetRowDelegate(m_list));
    // Resize events of the scrolling area arrive at the viewport, where eventFilter waits for the
    // first.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (m_rows.choose) m_rows.choose(m_list->row(item));
    });
    column->addWidget(m_list, 1);

    auto* progress = new QHBoxLayout;
    progress->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    progress->addWidget(m_elapsed);
    progress->addWidget(m_slider, 1);
    progress->addWidget(m_total);
    column->addLayout(progress);
    // A click on the track seeks to the clicked second (a drag to there and its release).
    toolkit::jumpToClickedSpot(m_slider);
    connect(m_slider, &QSlider::sliderMoved, this, [this](int seconds) {
        m_elapsed->setText(audioTimeText(std::chrono::seconds(seconds)));
    });
    connect(m_slider, &QSlider::sliderReleased, this, &AudioPlayerView::seekToSlider);
    // Arrow and page keys move the slider with no press or release, so their seek starts here. The
    // check inside the timer leaves out a slider that is being held by then.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove) return;  // the drag seeks on release
        // The new value is set after this signal.
        QTimer::singleShot(0, this, [this] {
            if (!m_slider->isSliderDown()) seekToSlider();
        });
    });

    m_controls->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    m_controls->addStretch(1);
    QFont speedFont = m_speed->font();
    speedFont.setPixelSize(14);
    m_speed->setFont(speedFont);
    m_speed->setAutoRaise(true);
    // A click steps the speed; the second gesture (a right click or a held touch) resets it.
    m_speed->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_speed, &QToolButton::clicked, this,
            [this] { runAudioCommand(m_session.cycleRate(), "speed"); });
    connect(m_speed, &QToolButton::customContextMenuRequested, this,
            [this] { runAudioCommand(m_session.resetRate(), "speed reset"); });
    m_controls->addWidget(m_speed);
    m_controls->addWidget(m_previous);
    m_controls->addWidget(m_play);
    m_controls->addWidget(m_next);
    m_controls->addStretch(1);
    column->addLayout(m_controls);
    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (onPrevious) onPrevious();
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (onNext) onNext();
    });
    connect(m_play, &QToolButton::clicked, this,
            [this] { runAudioCommand(m_session.playOrPause(), "play/pause"); });

    connect(m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_list->verticalScrollBar()->setValue(int(std::lround(value.toDouble())));
    });

    auto watch = [this](toolkit::ChangeNotifier& n, auto step) {
        connect(&n, &toolkit::ChangeNotifier::changed, this, step);
    };
    watch(m_session.playing, [this] { showPlaying(); });
    watch(m_session.position, [this] { showProgress(); });
    watch(m_session.duration, [this] { showProgress(); });
    // The speed text is written by showPlaying, so the rate goes there too.
    watch(m_session.rate, [this] { showPlaying(); });
    watch(m_session.hasPrevious, [this] { showPlaying(); });
    watch(m_session.hasNext, [this] { showPlaying(); });
    watch(m_session.currentIndex, [this] { rebuildRows(); });
    rebuildRows();
    showPlaying();
    showProgress();
    drawCover(0);  // the mark stands upright until it turns
}

AudioPlayerView::~AudioPlayerView() = default;

// Fills the list afresh from the callbacks and marks the session's current row. Without a `count`
// callback the list is empty; with one, `text` must be set too, as it is called for each row.
void AudioPlayerView::rebuildRows() {
    const int count = m_rows.count ? m_rows.count() : 0;
    const int current = m_session.currentIndex.value();
    const int height = int(audioListRowHeight(kRowFontSize));
    // Saved because clearing the list loses the offset; without it the rows would jump to the top
    // whenever the current row changes.
    const int scroll = m_list->verticalScrollBar()->value();
    m_list->clear();
    const QIcon marker = glyphIcon(IconRole::AudioCurrentRow, kRowFontSize + 4,
                                   palette().color(QPalette::Highlight));
    for (int i = 0; i < count; ++i) {
        auto* item = new QListWidgetItem(m_rows.text(i), m_list);
        item->setSizeHint(QSize(0, height));
        if (i == current) {
            item->setIcon(marker);
            item->setText(QLatin1Char(' ') + item->text());
        }
    }
    m_list->verticalScrollBar()->setValue(scroll);
}

double AudioPlayerView::rowOffset(int index) const {
    const int count = m_rows.count ? m_rows.count() : 0;
    return centredListOffset(index, count, audioListRowHeight(kRowFontSize),
                             m_list->viewport()->height());
}

void AudioPlayerView::scrollToRow(int index, bool animate) {
    const int count = m_rows.count ? m_rows.count() : 0;
    // Requests before the first layout are dropped; eventFilter makes up for them by centring the
    // current row.
    if (!m_laidOut || count == 0) return;
    const double target = rowOffset(index);
    // A scroll still running would overwrite the new position at its next step.
    m_scroll->stop();
    if (!animate) {
        m_list->verticalScrollBar()->setValue(int(std::lround(target)));
        return;
    }
    // Starts from where the bar stands, so a scroll that was cut short goes on without a jump.
    m_scroll->setStartValue(double(m_list->verticalScrollBar()->value()));
    m_scroll->setEndValue(target);
    m_scroll->start();
}

bool AudioPlayerView::eventFilter(QObject* watched, QEvent* event) {
    // The first size of the list: the current row is put in the middle at once.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize && !m_laidOut &&
        m_list->viewport()->height() > 0) {
        m_laidOut = true;
        // The filter runs before the list handles the resize, so the scroll waits for the event
        // loop, when the list knows its new size. Later resizes do not centre again.
        QTimer::singleShot(0, this, [this] { scrollToRow(m_session.currentIndex.value(), false); });
    }
    return QWidget::eventFilter(watched, event);
}

void AudioPlayerView::drawCover(double angle) {
    m_coverAngle = angle;
    QPixmap face(m_cover->size());
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the middle for the turn and back again: on the 36 by 36 cover the point
    // (18, 18) stays put at any angle. Rotating alone would swing the mark around the top left
    // corner.
    painter.translate(face.width() / 2.0, face.height() / 2.0);
    painter.rotate(angle);
    painter.translate(-face.width() / 2.0, -face.height() / 2.0);
    const toolkit::IconGlyph glyph = toolkit::iconFor(IconRole::AudioCover);
    painter.setFont(toolkit::glyphFont(glyph, 26));
    painter.setPen(palette().color(QPalette::Highlight));
    painter.drawText(face.rect(), Qt::AlignCenter, toolkit::glyphText(glyph));
    // The painter must let go of the pixmap before the label takes it.
    painter.end();
    m_cover->setPixmap(face);
}

bool AudioPlayerView::isCoverTurning() const {
    return m_turn->state() == QAbstractAnimation::Running;
}

// Also runs for rate and neighbour changes, so a cover already turning is left as it is. resume()
// goes on from the angle where pause() stopped; start() would begin again at 0, so it serves just
// the first play.
void AudioPlayerView::showPlaying() {
    if (m_session.playing.value()) {
        if (m_turn->state() == QAbstractAnimation::Paused)
            m_turn->resume();
        else if (m_turn->state() == QAbstractAnimation::Stopped)
            m_turn->start();
    } else if (m_turn->state() == QAbstractAnimation::Running) {
        m_turn->pause();
    }
    toolkit::setButtonGlyph(
        m_play, m_session.playing.value() ? IconRole::PlayerPause : IconRole::PlayerPlay, 40);
    m_speed->setText(playbackRateText(m_session.rate.value()));
    m_previous->setEnabled(m_session.hasPrevious.value());
    m_next->setEnabled(m_session.hasNext.value());
}

// With a duration of zero the slider is disabled and its range is 0 to 0. The range is set ahead
// of the value, since setValue clamps to the range in force.
void AudioPlayerView::showProgress() {
    const auto duration = m_session.duration.value();
    m_slider->setEnabled(duration > std::chrono::microseconds(0));
    m_slider->setRange(0, int(std::chrono::duration_cast<std::chrono::seconds>(duration).count()));
    m_total->setText(audioTimeText(duration));
    // A held handle stays under the pointer; the range and total time above are still renewed.
    if (m_slider->isSliderDown()) return;
    const auto position = std::chrono::milliseconds(m_session.position.value());
    // A position of 61900 ms puts the handle at 61. setValue emits neither sliderMoved nor
    // sliderReleased here, so showing progress does not cause a seek.
    m_slider->setValue(int(position.count() / 1000));
    m_elapsed->setText(audioTimeText(position));
}

// Serves both the release of a drag and the stepped moves. The elapsed text is written first, so
// it shows the target before the session reports back.
void AudioPlayerView::seekToSlider() {
    const int seconds = m_slider->value();
    m_elapsed->setText(audioTimeText(std::chrono::seconds(seconds)));
    runAudioCommand(m_session.seekToSeconds(seconds), "seek");
}

}  // namespace quenlo::pages::audio
