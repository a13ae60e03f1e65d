/*
 * Shows the session's chapters as one column of labels, a label for each paragraph, in the colours
 * and font size of the page's look. Session signals add or clear labels, and look signals restyle
 * them. These changes and resizes queue a pass that waits for the layout, then restores a saved
 * position, works out which paragraphs are in view and lets the session fill a short screen.
 * Scrolling sends the same geometry back to the session. Labels and session paragraphs are matched
 * by index, so both must keep the same order.
 */
#include "pages/reader/novel_reader_page.h"

#include "app/detached_task.h"
#include "pages/reader/reader_settings_sheet.h"
#include "pages/reader/slide_away_bar.h"
#include "toolkit/icon_font.h"
#include "toolkit/icon_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quenlo::pages::reader {

namespace {

constexpr int kSidePadding = 10;

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores.
QColor colourOf(QRgb c) {
    return QColor::fromRgba(c);
}

}  // namespace

NovelReaderPage::NovelReaderPage(app::EventChannelGetter channel, const ReaderServices& services,
                                 QWidget* parent)
    : ReaderFrame(ReaderSession::Kind::Novel, std::move(channel), services, parent) {
    // The stored look comes as a step of its own, after the page is set up.
    if (app::SettingsStore* settings = services.settings) {
        QPointer<NovelReaderPage> self(this);
        QTimer::singleShot(0, this, [this, settings] {
            app::runDetached(loadReaderSettings(*settings, m_look), "reader settings");
        });
    }
    m_settingsButton =
        toolkit::makeGlyphButton(toolkit::IconRole::ReaderSettings, 22, barActions());
    m_settingsButton->setFocusPolicy(Qt::NoFocus);
    barActions()->layout()->addWidget(m_settingsButton);
    connect(m_settingsButton, &QToolButton::clicked, this, &NovelReaderPage::openReaderSettings);

    m_text = new QWidget;
    m_paragraphs = new QVBoxLayout(m_text);
    // chapterPlaces() subtracts this same top margin, so the two must change together.
    m_paragraphs->setContentsMargins(kSidePadding, kContentTop + topInset(), kSidePadding, 0);
    m_paragraphs->setSpacing(0);
    // The stretch must stay the last item, because appendParagraphs() inserts at count() - 1 to
    // land just before it.
    m_paragraphs->addStretch(1);
    setContent(m_text);

    // Connected before startSession(), so nothing the session emits while starting is missed.
    connect(&session(), &ReaderSession::paragraphsAppended, this,
            &NovelReaderPage::appendParagraphs);
    connect(&session(), &ReaderSession::paragraphsCleared, this, &NovelReaderPage::clearParagraphs);
    connect(&session(), &ReaderSession::titleChanged, this, &NovelReaderPage::setTitle);
    connect(&m_look, &ReaderLook::presetChanged, this, &NovelReaderPage::applyLook);
    connect(&m_look, &ReaderLook::fontSizeChanged, this, &NovelReaderPage::applyLook);
    // The look signals only changes, so a stored look equal to the defaults would never trigger
    // this first styling.
    applyLook();
    startSession();
}

NovelReaderPage::~NovelReaderPage() = default;

// Gives one entry per chapter mark, in the same order. The label's y less the top margin makes the
// first chapter start at 0, and scrolling to a chapter's start leaves its first line below the top
// margin. A mark whose first paragraph has no label yet gets 0.
std::vector<ChapterPlace> NovelReaderPage::chapterPlaces() const {
    std::vector<ChapterPlace> places;
    const int top = kContentTop + topInset();
    for (const NovelChapterMark& mark : session().chapterMarks()) {
        const int at = mark.firstParagraph;
        places.push_back(
            {at < int(m_views.size()) ? double(m_views[std::size_t(at)]->y() - top) : 0.0});
    }
    return places;
}

// One sheet at a time: the QPointer clears itself when the sheet is deleted, and the next call can
// then open a new one.
void NovelReaderPage::openReaderSettings() {
    if (m_sheet) return;
    m_sheet = new ReaderSettingsSheet(m_look, services().settings, this);
    m_sheet->show();
    m_sheet->raise();
}

ReaderSettingsSheet* NovelReaderPage::settingsSheet() const {
    return m_sheet;
}

// With a viewport of 800 and a font size of 20, the step is 780 less kContentTop. The target is
// capped at the end of the text, and a viewport too small to give a positive target causes no
// move.
void NovelReaderPage::pageForward() {
    const double target = pixels() + viewportHeight() - kContentTop - m_look.fontSize();
    if (target > 0) scrollAnimatedTo(std::min(target, maxExtent()));
}

// Taps on the loading or failure view must not scroll.
void NovelReaderPage::onTap(QPointF) {
    if (session().loadState() == ReaderLoadState::Shown) pageForward();
}

void NovelReaderPage::onScrolled(double at) {
    updateVisibility();
    session().nearEnd(maxExtent(), at, viewportHeight());
}

// The places are computed afresh, since a new width or font size moves the chapters.
void NovelReaderPage::onScrollEnded() {
    session().scrollEnded(chapterPlaces(), pixels());
}

// At font size 20 a press moves 100 pixels and each repeat of a held key 60.
double NovelReaderPage::arrowStep(bool repeat) const {
    return (repeat ? 3 : 5) * m_look.fontSize();
}

// The sheet is in no layout and has to be sized by hand. A new width also wraps the paragraphs
// differently, so the scroll range and visibility need another pass.
void NovelReaderPage::resizeEvent(QResizeEvent* event) {
    ReaderFrame::resizeEvent(event);
    if (m_sheet) m_sheet->setGeometry(rect());
    scheduleAfterLayout();
}

// The text is escaped because the label reads rich text, where a "<" in a chapter would start a
// tag. The size is cut to whole pixels and kept at 1 or more, as QFont rejects a pixel size of 0.
void NovelReaderPage::styleParagraph(QLabel* label, const QString& text) const {
    label->setText(QStringLiteral("<div style=\"line-height:150%;\">") + text.toHtmlEscaped() +
                   QStringLiteral("</div>"));
    QFont font = label->font();
    font.setPixelSize(std::max(1, int(m_look.fontSize())));
    label->setFont(font);
    label->setStyleSheet(
        QStringLiteral("color: %1;").arg(colourOf(m_look.preset().text).name(QColor::HexRgb)));
}

// `first` has to equal the number of labels already present; otherwise label i would no longer
// show paragraph i.
void NovelReaderPage::appendParagraphs(int first) {
    const auto& paragraphs = session().paragraphs();
    for (int i = first; i < int(paragraphs.size()); ++i) {
        auto* label = new QLabel(m_text);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        styleParagraph(label, paragraphs[std::size_t(i)].text);
        // Before the stretch that keeps a short text at the top.
        m_paragraphs->insertWidget(m_paragraphs->count() - 1, label);
        m_views.push_back(label);
    }
    scheduleAfterLayout();
}

void NovelReaderPage::clearParagraphs() {
    for (QLabel* label : m_views) delete label;
    // Emptied before the jump: moving the scroll bar runs updateVisibility(), which would
    // otherwise reach deleted labels.
    m_views.clear();
    jumpTo(0);
    scheduleAfterLayout();
}

void NovelReaderPage::applyLook() {
    const ReaderColorPreset& preset = m_look.preset();
    setColours(colourOf(preset.background), colourOf(preset.text), colourOf(preset.text));
    const auto& paragraphs = session().paragraphs();
    for (std::size_t i = 0; i < m_views.size() && i < paragraphs.size(); ++i)
        styleParagraph(m_views[i], paragraphs[i].text);
    scheduleAfterLayout();
}

// Several requests in one turn of the event loop share a single pass.
void NovelReaderPage::scheduleAfterLayout() {
    if (m_afterLayoutQueued) return;
    m_afterLayoutQueued = true;
    // The scroll range follows the new layout on the next turn of the loop.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the layout runs, so a resize it causes can queue a further pass.
        m_afterLayoutQueued = false;
        m_text->layout()->activate();
        QTimer::singleShot(0, this, &NovelReaderPage::afterLayout);
    });
}

// While the text is not shown, the restore offset is left untaken for a later pass. The jump comes
// before updateVisibility(), so the paragraphs counted are those at the restored position. An
// offset of 5000 in a text that scrolls only to 3200 lands at 3200.
void NovelReaderPage::afterLayout() {
    if (session().loadState() != ReaderLoadState::Shown) return;
    if (const std::optional<double> restore = session().takeRestoreOffset())
        jumpTo(std::min(*restore, maxExtent()));
    updateVisibility();
    session().fillScreen(maxExtent());
}

// Label geometry and the view rectangle are both in content coordinates. Scrolled to 1000 with a
// height of 800, the view covers 1000 to 1799: a label at 950 with height 60 counts as visible,
// one at 1800 does not. Labels without height, not yet laid out, count as out of view.
void NovelReaderPage::updateVisibility() {
    const auto& paragraphs = session().paragraphs();
    const QRect view(0, int(pixels()), m_text->width(), int(viewportHeight()));
    for (std::size_t i = 0; i < m_views.size() && i < paragraphs.size(); ++i) {
        const QRect r = m_views[i]->geometry();
        session().setParagraphVisible(int(i), paragraphs[i].key,
                                      r.height() > 0 && r.intersects(view));
    }
}

}  // namespace quenlo::pages::reader
