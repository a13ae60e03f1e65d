/*
 * Builds the strip of controls above a list of entries and passes clicks on to the panel through
 * callbacks. The constructor makes the buttons and both menus once. A volume choice goes to the
 * panel first and then to showVolume(), which stores the name and has refresh() remake the
 * button's text and the jump entries. The list itself is never touched here, so the panel has to
 * act on the callbacks for a click to change it.
 */
#include "pages/detail/chapter_toolbar.h"

#include "app/ui_texts.h"
#include "pages/detail/episode_panel_model.h"
#include "toolkit/icon_table.h"
#include "toolkit/popup_menu.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace quenlo::pages::detail {

namespace {

// Both menus open 30 pixels below the top of their button.
constexpr toolkit::MenuPlacement kToolbarMenus{.offset = {0, 30}};

}  // namespace

// The volumes and callbacks are kept for the toolbar's whole life. The source menu is filled from
// them once, so a changed set of volumes needs a new toolbar.
ChapterToolbar::ChapterToolbar(QString shownVolume, std::vector<std::pair<QString, int>> volumes,
                               ChapterToolbarActions actions, QWidget* parent)
    : QWidget(parent),
      m_menuVolume(std::move(shownVolume)),
      m_volumes(std::move(volumes)),
      m_actions(std::move(actions)) {
    const app::UiTexts& texts = app::currentUiTexts();
    setFixedHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_source = new QToolButton(this);
    m_source->setObjectName(QStringLiteral("sourceMenu"));
    m_source->setToolTip(texts.showFrom());
    m_source->setAutoRaise(true);
    m_sourceMenu = new QMenu(m_source);
    m_sourceMenu->setObjectName(QStringLiteral("sourceChoices"));
    // Each entry keeps its own copy of the name, because the loop variable is gone by the time the
    // entry is chosen. The toolbar is still used after the callback returns, so chooseVolume must
    // not delete it on the spot.
    for (const auto& [volume, count] : m_volumes)
        m_sourceMenu->addAction(volume, this, [this, name = volume] {
            // The panel is told even when the volume is the one shown.
            if (m_actions.chooseVolume) m_actions.chooseVolume(name);
            showVolume(name);
        });
    connect(m_source, &QToolButton::clicked, this,
            [this] { toolkit::popupMenuFrom(*m_sourceMenu, *m_source, kToolbarMenus); });
    row->addWidget(m_source);
    row->addWidget(toolkit::makeGlyphLabel(toolkit::iconFor(toolkit::IconRole::SourceMenu), 16,
                                           QColor(), this));
    row->addStretch(1);
    m_order = toolkit::makeGlyphButton(toolkit::IconRole::EpisodeOrder, 20, this);
    m_order->setObjectName(QStringLiteral("orderButton"));
    // The callbacks are tested before each call because calling an empty std::function throws. An
    // action left unset makes its button do nothing.
    connect(m_order, &QToolButton::clicked, this, [this] {
        if (m_actions.toggleSort) m_actions.toggleSort();
    });
    m_width = toolkit::makeGlyphButton(toolkit::IconRole::EpisodeWidth, 20, this);
    m_width->setObjectName(QStringLiteral("widthButton"));
    connect(m_width, &QToolButton::clicked, this, [this] {
        if (m_actions.toggleWide) m_actions.toggleWide();
    });
    m_jump = toolkit::makeGlyphButton(toolkit::IconRole::EpisodeJump, 20, this);
    m_jump->setObjectName(QStringLiteral("jumpMenu"));
    m_jump->setToolTip(texts.jumpList());
    m_jumpMenu = new QMenu(m_jump);
    m_jumpMenu->setObjectName(QStringLiteral("jumpRanges"));
    connect(m_jump, &QToolButton::clicked, this,
            [this] { toolkit::popupMenuFrom(*m_jumpMenu, *m_jump, kToolbarMenus); });
    row->addWidget(m_order);
    row->addWidget(m_width);
    row->addWidget(m_jump);
    // This comes last because refresh() writes to the source button and the jump menu, which must
    // exist by then.
    refresh();
}

void ChapterToolbar::showVolume(const QString& volume) {
    m_menuVolume = volume;
    refresh();
}

void ChapterToolbar::refresh() {
    m_source->setText(m_menuVolume);
    QMenu* jumps = m_jumpMenu;
    // Clearing also deletes the old entries, which the menu owns, together with their connections.
    jumps->clear();
    // The count stays 0 when the shown name is not among the volumes. If a name occurs twice, the
    // later size wins.
    int count = 0;
    for (const auto& [volume, size] : m_volumes)
        if (volume == m_menuVolume) count = size;
    const QStringList labels = jumpRangeLabels(count);
    for (int g = 0; g < labels.size(); ++g)
        jumps->addAction(labels[g], this, [this, g] {
            // The position in the menu gives the first entry of the range: the third label has g =
            // 2 and jumps to index 100. The factor has to match the range size used by
            // jumpRangeLabels().
            if (m_actions.jumpTo) m_actions.jumpTo(g * 50);
        });
}

}  // namespace quenlo::pages::detail
