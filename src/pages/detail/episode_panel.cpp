#include "pages/detail/episode_panel.h"

#include "app/ui_texts.h"
#include "pages/browse/item_card.h"
#include "toolkit/icon_table.h"
#include "toolkit/overflow_line.h"
#include "toolkit/popup_menu.h"
#include "toolkit/staggered_grid.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace quenlo::pages::detail {

namespace {

// Both header menus open 30 pixels below the top of their button.
constexpr toolkit::MenuPlacement kHeaderMenus{.offset = {0, 30}};

}  // namespace

EpisodePanel::EpisodePanel(app::EventChannelGetter channelOf,
                           std::shared_ptr<const VideoDetail> detail, EpisodePanelStart start,
                           browse::PictureLoader* pictures, OpenLike openLike, bool desktop,
                           toolkit::FrameScheduler* frames, QWidget* parent)
    : QWidget(parent),
      m_channelOf(std::move(channelOf)),
      m_detail(std::move(detail)),
      m_model(m_detail->playLists, start.flag, start.index, start.wide, start.sort),
      m_desktop(desktop),
      m_frames(frames ? *frames : toolkit::FrameScheduler::shared()) {
    const app::UiTexts& texts = app::currentUiTexts();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, m_desktop ? 8 : 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(40);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    m_source = new QToolButton(header);
    m_source->setObjectName(QStringLiteral("sourceMenu"));
    m_source->setToolTip(texts.showFrom());
    m_source->setAutoRaise(true);
    m_sourceMenu = new QMenu(m_source);
    m_sourceMenu->setObjectName(QStringLiteral("sourceChoices"));
    for (const auto& [name, list] : m_detail->playLists)
        m_sourceMenu->addAction(name, this, [this, name = name] { chooseSource(name); });
    connect(m_source, &QToolButton::clicked, this,
            [this] { toolkit::popupMenuFrom(*m_sourceMenu, *m_source, kHeaderMenus); });
    row->addWidget(m_source);
    row->addWidget(toolkit::makeGlyphLabel(toolkit::iconFor(toolkit::IconRole::SourceMenu), 16,
                                           QColor(), header));
    row->addStretch(1);
    m_order = toolkit::makeGlyphButton(toolkit::IconRole::EpisodeOrder, 20, header);
    connect(m_order, &QToolButton::clicked, this, &EpisodePanel::toggleSort);
    m_width = toolkit::makeGlyphButton(toolkit::IconRole::EpisodeWidth, 20, header);
    connect(m_width, &QToolButton::clicked, this, &EpisodePanel::toggleWide);
    m_jump = toolkit::makeGlyphButton(toolkit::IconRole::EpisodeJump, 20, header);
    m_jump->setToolTip(texts.jumpList());
    m_jumpMenu = new QMenu(m_jump);
    m_jumpMenu->setObjectName(QStringLiteral("jumpRanges"));
    connect(m_jump, &QToolButton::clicked, this,
            [this] { toolkit::popupMenuFrom(*m_jumpMenu, *m_jump, kHeaderMenus); });
    row->addWidget(m_order);
    row->addWidget(m_width);
    row->addWidget(m_jump);
    column->addWidget(header);
    column->addSpacing(8);

    m_episodes = new QScrollArea(this);
    m_episodes->setObjectName(QStringLiteral("episodes"));
    m_episodes->setFrameShape(QFrame::NoFrame);
    m_episodes->setWidgetResizable(false);
    m_content = new QWidget;
    m_episodes->setWidget(m_content);
    connect(m_episodes->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &EpisodePanel::layoutButtons);
    connect(m_episodes->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &EpisodePanel::layoutButtons);
    const bool hasLikes = !m_detail->likes.empty();
    column->addWidget(m_episodes, hasLikes ? 0 : 1);

    if (hasLikes) {
        column->addSpacing(8);
        m_likesTitle = new QLabel(texts.guessLike(), this);
        QFont title = font();
        title.setPixelSize(16);
        title.setWeight(QFont::DemiBold);
        m_likesTitle->setFont(title);
        column->addWidget(m_likesTitle);
        column->addSpacing(5);
        auto* likesScroll = new QScrollArea(this);
        likesScroll->setObjectName(QStringLiteral("likes"));
        likesScroll->setFrameShape(QFrame::NoFrame);
        likesScroll->setWidgetResizable(true);
        likesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_likes = new QWidget;
        auto* grid = new toolkit::StaggeredGridLayout(m_detail->likesWidth, 10, m_likes);
        for (const runtime::VideoItem& like : m_detail->likes) {
            auto* card = new browse::ItemCard(like, QStringLiteral("V"), m_detail->likesTitleLines,
                                              m_detail->likesRatio, pictures);
            card->setOnTap([openLike, like] {
                if (openLike) openLike(like);
            });
            grid->addWidget(card);
        }
        likesScroll->setWidget(m_likes);
        column->addWidget(likesScroll, 1);
    }

    if (app::EventChannel* channel = m_channelOf ? m_channelOf() : nullptr)
        m_subscription =
            channel->subscribe([this](const app::AppEvent& event) { handlePanelEvent(event); });
    rebuild();
}

EpisodePanel::~EpisodePanel() = default;

QString EpisodePanel::shownSource() const {
    return m_model.flag();
}

int EpisodePanel::scrollOffset() const {
    return m_layout.singleRow ? m_episodes->horizontalScrollBar()->value()
                              : m_episodes->verticalScrollBar()->value();
}

void EpisodePanel::rebuild() {
    for (auto& [index, button] : m_buttons) delete button.data();
    m_buttons.clear();
    m_shown = m_model.displayed();
    const double screenWidth = window() ? window()->width() : width();
    m_layout =
        episodeLayout(int(m_shown.size()), !m_detail->likes.empty(), m_model.wide(), screenWidth);
    m_source->setText(m_model.flag());
    QMenu* jumps = m_jumpMenu;
    jumps->clear();
    const QStringList labels = jumpRangeLabels(int(m_shown.size()));
    for (int g = 0; g < labels.size(); ++g)
        jumps->addAction(labels[g], this, [this, g] { jumpTo(g * 50); });
    if (m_layout.singleRow) {
        m_episodes->setFixedHeight(int(std::ceil(m_layout.itemHeight)) + 2);
        m_episodes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_episodes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        m_episodes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_episodes->horizontalScrollBar()->setValue(0);
    m_episodes->verticalScrollBar()->setValue(0);
    layoutButtons();
    if (!m_layoutScheduled) {
        m_layoutScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_layoutScheduled = false;
            afterPanelLayout();
        });
    }
}

void EpisodePanel::afterPanelLayout() {
    layoutButtons();
    scrollToEpisode(int(m_model.selectedIndex()), false);
    if (m_model.takePendingPlay()) post(m_model.selectEvent(true));
}

void EpisodePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double screenWidth = window() ? window()->width() : width();
    const EpisodeLayout fresh =
        episodeLayout(int(m_shown.size()), !m_detail->likes.empty(), m_model.wide(), screenWidth);
    if (fresh.columns != m_layout.columns) m_layout = fresh;
    layoutButtons();
}

QPushButton* EpisodePanel::makeButton(int index, const VodEpisode& episode) {
    auto* button = new QPushButton(m_content);
    button->setObjectName(QStringLiteral("episode"));
    button->setCheckable(true);
    button->setToolTip(episode.name);
    // The name on one centred line: cut (faded in the grid, clipped in the row) or, selected and
    // too long, scrolling.
    auto* name = new toolkit::OverflowLine(
        episode.name, m_frames,
        {.marquee = {.pixelsPerSecond = 40, .blank = 10, .fadeFraction = 0.1},
         .cut = m_layout.singleRow ? toolkit::OverflowLine::Cut::Clip
                                   : toolkit::OverflowLine::Cut::Fade},
        button);
    name->setObjectName(QStringLiteral("episodeName"));
    auto* line = new QHBoxLayout(button);
    line->setContentsMargins(4, 0, 4, 0);
    line->addWidget(name);
    showSelection(button, m_model.isSelected(index));
    button->setStyleSheet(QStringLiteral(
        "QPushButton{border-radius:5px;border:none;"
        "background:rgba(127,127,127,15);}"
        "QPushButton:checked{background:palette(highlight);color:palette(highlighted-text);}"));
    // The button reads its state from the model and names only its position: a button that has
    // been dropped leaves nothing behind.
    connect(button, &QPushButton::clicked, this, [this, index] {
        selectEpisode(index);
        m_model.clearRetries(index);
    });
    button->show();
    return button;
}

void EpisodePanel::layoutButtons() {
    const int count = int(m_shown.size());
    const QSize viewport = m_episodes->viewport()->size();
    const double gap = m_layout.gap;
    double cellWidth = m_layout.itemWidth;
    if (m_layout.singleRow) {
        m_content->resize(int(std::ceil(m_layout.contentWidth)), int(m_layout.itemHeight));
    } else {
        cellWidth =
            std::max(1.0, (viewport.width() - (m_layout.columns - 1) * gap) / m_layout.columns);
        m_content->resize(viewport.width(), int(std::ceil(std::max(0.0, m_layout.contentHeight))));
    }
    const QRect shown(m_episodes->horizontalScrollBar()->value(),
                      m_episodes->verticalScrollBar()->value(), viewport.width(),
                      viewport.height());
    // A screen's worth of buttons on either side; the rest are not made.
    const QRect window =
        shown.adjusted(-shown.width(), -shown.height(), shown.width(), shown.height());
    std::map<int, QPointer<QPushButton>> kept;
    for (int i = 0; i < count; ++i) {
        const int columnIndex = m_layout.singleRow ? i : i % m_layout.columns;
        const int rowIndex = m_layout.singleRow ? 0 : i / m_layout.columns;
        const QRect cell(int(columnIndex * (cellWidth + gap)),
                         int(rowIndex * (m_layout.itemHeight + gap)), int(cellWidth),
                         int(m_layout.itemHeight));
        auto existing = m_buttons.find(i);
        if (!cell.intersects(window)) continue;
        QPushButton* button = existing != m_buttons.end() && existing->second
                                  ? existing->second.data()
                                  : makeButton(i, m_shown[std::size_t(i)]);
        if (existing != m_buttons.end()) existing->second = nullptr;
        button->setGeometry(cell);
        kept[i] = button;
    }
    for (auto& [index, button] : m_buttons) delete button.data();
    m_buttons = std::move(kept);
}

void EpisodePanel::showSelection(QPushButton* button, bool selected) {
    button->setChecked(selected);
    auto* name = button->findChild<toolkit::OverflowLine*>(QString(), Qt::FindDirectChildrenOnly);
    if (!name) return;
    // The button's look comes from a style sheet, which also rules its children's colours: the
    // name takes its colour the same way (and passes it on to its marquee).
    name->setStyleSheet(selected ? QStringLiteral("color:palette(highlighted-text);")
                                 : QStringLiteral("color:palette(button-text);"));
    name->setScrolling(selected);
}

void EpisodePanel::refreshSelection() {
    for (auto& [index, button] : m_buttons)
        if (button) showSelection(button, m_model.isSelected(index));
}

void EpisodePanel::scrollToEpisode(int index, bool animate) {
    const QSize viewport = m_episodes->viewport()->size();
    const double height = episodeViewportHeight(this->height(), m_desktop);
    const double offset = episodeScrollOffset(
        m_layout, index, viewport.width(),
        m_layout.singleRow ? height : std::min<double>(height, viewport.height()));
    QScrollBar* bar =
        m_layout.singleRow ? m_episodes->horizontalScrollBar() : m_episodes->verticalScrollBar();
    if (!animate) {
        bar->setValue(int(std::lround(offset)));
        return;
    }
    if (!m_scroll) {
        m_scroll = new QVariantAnimation(this);
        m_scroll->setDuration(200);
        m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    }
    m_scroll->stop();
    disconnect(m_scroll, &QVariantAnimation::valueChanged, nullptr, nullptr);
    connect(m_scroll, &QVariantAnimation::valueChanged, bar,
            [bar](const QVariant& v) { bar->setValue(v.toInt()); });
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(int(std::lround(offset)));
    m_scroll->start();
}

void EpisodePanel::chooseSource(const QString& name) {
    m_model.chooseSource(name);
    rebuild();
}

void EpisodePanel::toggleWide() {
    m_model.toggleWide();
    rebuild();
    post(m_model.selectEvent(false));
}

void EpisodePanel::toggleSort() {
    m_model.toggleSort();
    rebuild();
    post(m_model.selectEvent(false));
}

void EpisodePanel::jumpTo(int index) {
    scrollToEpisode(index, true);
}

void EpisodePanel::selectEpisode(std::int64_t index) {
    if (index < 0 || index >= m_model.episodeCount()) return;
    m_model.select(index);
    refreshSelection();
    post(m_model.selectEvent(true));
    scrollToEpisode(int(index), true);
}

void EpisodePanel::post(app::AppEvent event) {
    app::postAppEvent(m_channelOf ? m_channelOf() : nullptr, std::move(event));
}

void EpisodePanel::handlePanelEvent(const app::AppEvent& event) {
    using app::AppEventName;
    const std::int64_t selected = m_model.selectedIndex();
    const std::int64_t last = m_model.episodeCount() - 1;
    if (event.is(AppEventName::VodPlistSelect)) {
        const std::int64_t index = event.item<std::int64_t>(2);
        post(app::AppEvent(AppEventName::VodPlistHadPrev, index >= 1));
        post(app::AppEvent(AppEventName::VodPlistHadNext, index < last));
    } else if (event.is(AppEventName::VodPlayPrev)) {
        if (selected >= 1) selectEpisode(selected - 1);
    } else if (event.is(AppEventName::VodPlayNext) || event.is(AppEventName::VodPlayCompleted)) {
        if (selected < last) selectEpisode(selected + 1);
    } else if (event.is(AppEventName::VodPlayReplay)) {
        m_model.clearRetries(selected);
        selectEpisode(selected);
    } else if (event.is(AppEventName::VodPlayRetry)) {
        if (const std::optional<int> attempt = m_model.nextRetry()) {
            post(app::AppEvent(AppEventName::VodPlayRetryStart, *attempt));
            selectEpisode(selected);
        } else {
            post(app::AppEvent(AppEventName::VodPlayRetryOver));
        }
    }
}

}  // namespace quenlo::pages::detail
