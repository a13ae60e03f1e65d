/*
 * Builds the settings list and the dialogs it opens, and keeps the list in step with the theme.
 * The constructor lays out the rows, watches the app state and starts a detached read of the
 * configuration address. Taps on the theme controls start detached theme changes; the page does
 * not update its rows from those taps but from the app state watch, which runs refreshThemeRows
 * and, while the colour chooser is built, its rebuild step. Work that waits holds guarded pointers
 * and checks them after the wait, because the page or navigator may be gone by then. Confirming
 * the cache clean-up ends in the app starting over.
 */
#include "app/shell/settings_page.h"

#include "app/addresses.h"
#include "app/detached_task.h"
#include "app/settings_store.h"
#include "app/shell/config_address_field.h"
#include "app/shell/main_page.h"
#include "app/shell/shell_navigation.h"
#include "app/text_forms.h"
#include "app/ui/app_state_notifier.h"
#include "app/ui/list_status_views.h"
#include "app/ui/settings_row.h"
#include "app/ui/theme_controller.h"
#include "app/ui_texts.h"
#include "base/app_log.h"
#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quenlo::app {

namespace {

constexpr int kListMaxWidth = 600;
constexpr int kChooserMaxWidth = 350;
constexpr int kConfigDialogMaxWidth = 600;

// One line, right-aligned, cut with an ellipsis at any character when it is too long.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's own painting. The text is cut afresh for the current width on each paint,
    // so text() keeps the full string and a wider row shows more of it without a new setText.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect box = contentsRect();
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    }
};

// The app's style sheet sets the text colour of labels, so a glyph's own colour goes there too.
QLabel* tinted(QLabel* label, const QColor& color) {
    // HexArgb writes the alpha as well, so a translucent colour keeps its transparency in the
    // style sheet. Each call replaces the label's whole style sheet, so calling it again with
    // another colour leaves nothing of the earlier one.
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

QLabel* chevron(QWidget* parent) {
    return toolkit::makeGlyphLabel(toolkit::iconFor(toolkit::IconRole::Chevron), 20, {}, parent);
}

// A circle of a scheme's primary colour, checked in its onPrimary colour when chosen.
QToolButton* swatchButton(const ColorScheme& light, bool chosen, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("swatch"));
    button->setAutoRaise(true);
    button->setFixedSize(56, 56);
    button->setProperty("chosen", chosen);
    const toolkit::IconGlyph circle = toolkit::iconFor(toolkit::IconRole::ColourSwatch);
    auto* disc =
        tinted(toolkit::makeGlyphLabel(circle, 48, {}, button), light.color(ColorRole::Primary));
    // The glyph labels lie on top of the button and would take the mouse press themselves; with
    // this attribute it reaches the button below, so a tap in the middle of the circle still
    // clicks.
    disc->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Centres the 48 px circle in the 56 px button: (56 - 48) / 2 = 4. The check mark below
    // follows the same sum, (56 - 30) / 2 = 13, and then sits 3 px lower.
    disc->move(4, 4);
    if (chosen) {
        const toolkit::IconGlyph check = toolkit::iconFor(toolkit::IconRole::ChosenMark);
        auto* mark = tinted(toolkit::makeGlyphLabel(check, 30, {}, button),
                            light.color(ColorRole::OnPrimary));
        mark->setObjectName(QStringLiteral("chosenMark"));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark->move(13, 13 + 3);
    }
    return button;
}

// A wrapping flow of swatches, `perRow` to a line, from the start of the line: a short flow
// keeps its circles together at the left rather than spread across the width.
QWidget* swatchFlow(const std::vector<QToolButton*>& swatches, int perRow, QWidget* parent) {
    auto* flow = new QWidget(parent);
    auto* grid = new QGridLayout(flow);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (std::size_t i = 0; i < swatches.size(); ++i) {
        swatches[i]->setParent(flow);
        // Row and column come from the running index: with perRow 6, swatch 7 lands in row 1,
        // column 1. perRow must be at least 1, since it is the divisor; the chooser ensures this
        // before it calls.
        grid->addWidget(swatches[i], int(i) / perRow, int(i) % perRow);
    }
    return flow;
}

}  // namespace

SettingsPage::SettingsPage(Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    setObjectName(QStringLiteral("settingsPage"));
    const UiTexts& texts = currentUiTexts();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(0);

    auto* bar = new QLabel(texts.setting(), this);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setMinimumHeight(56);
    bar->setContentsMargins(kMenuButtonRoom, 0, 16, 0);
    QFont barFont = bar->font();
    barFont.setPixelSize(20);
    bar->setFont(barFont);
    column->addWidget(bar);

    // Row 1: the title, a gap of 40, the address right-aligned in the rest, the chevron.
    auto* addressTitle = new QWidget;
    auto* addressLine = new QHBoxLayout(addressTitle);
    addressLine->setContentsMargins(0, 0, 0, 0);
    addressLine->setSpacing(0);
    addressLine->addWidget(new QLabel(texts.api(), addressTitle));
    addressLine->addSpacing(40);
    m_address = new ElidedLabel(addressTitle);
    m_address->setObjectName(QStringLiteral("addressText"));
    m_address->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Ignored drops the text's own width from the layout's reckoning, so a long address cannot
    // push the row wider than the page. The label gets the space left by its stretch of 1, and
    // ElidedLabel cuts the text to that.
    m_address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_address->setWordWrap(false);
    addressLine->addWidget(m_address, 1);
    addressLine->addWidget(chevron(addressTitle));

    auto* modeTrailing = new QWidget;
    auto* modeLine = new QHBoxLayout(modeTrailing);
    modeLine->setContentsMargins(0, 0, 0, 0);
    m_modeText = new QLabel(modeTrailing);
    m_modeText->setObjectName(QStringLiteral("modeText"));
    modeLine->addWidget(m_modeText);
    modeLine->addWidget(chevron(modeTrailing));

    auto* colourTrailing = new QWidget;
    auto* colourLine = new QHBoxLayout(colourTrailing);
    colourLine->setContentsMargins(0, 0, 0, 0);
    m_swatch = toolkit::makeGlyphLabel(toolkit::iconFor(toolkit::IconRole::ColourSwatch), 20, {},
                                       colourTrailing);
    colourLine->addWidget(m_swatch);
    colourLine->addWidget(chevron(colourTrailing));

    m_autoClean = new toolkit::ToggleSwitch;
    m_autoClean->setObjectName(QStringLiteral("autoCleanSwitch"));
    // The stored value is put in before the signal is connected, so setting up the switch does not
    // write the setting back; later toggles do.
    m_autoClean->setChecked(m_services.settings.autoCleanCacheSetting());
    connect(m_autoClean, &toolkit::ToggleSwitch::toggled, this,
            [this](bool on) { m_services.settings.setAutoCleanCacheSetting(on); });

    // The address row passes a view in place of a title because its text shares the line with the
    // title. The last row has no onTap: its switch handles the change itself.
    m_rows = {
        new SettingsRow({.titleView = addressTitle,
                         .icon = toolkit::iconFor(toolkit::IconRole::ConfigAddress),
                         .onTap = [this] { openConfigDialog(); }}),
        new SettingsRow({.title = texts.dark(),
                         .icon = toolkit::iconFor(toolkit::IconRole::DarkMode),
                         .onTap = [this] { cycleThemeMode(); },
                         .trailing = modeTrailing}),
        new SettingsRow({.title = texts.color(),
                         .icon = toolkit::iconFor(toolkit::IconRole::ColourScheme),
                         .onTap = [this] { openColourChooser(); },
                         .trailing = colourTrailing}),
        new SettingsRow({.title = texts.autoCleanExp(),
                         .icon = toolkit::iconFor(toolkit::IconRole::AutoCleanCache),
                         .trailing = m_autoClean}),
    };
    auto* section = new SettingsSection({m_rows.begin(), m_rows.end()});
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* holder = new QWidget;
    auto* centred = new QHBoxLayout(holder);
    centred->setContentsMargins(0, 0, 0, 0);
    // The holder fills the scroll area while the section stops growing at this width, and the
    // layout centres it: in a 1000 px wide view the 600 px list has 200 px free on either side.
    // AlignTop keeps the rows at the top when the view is taller than they are.
    section->setMaximumWidth(kListMaxWidth);
    centred->addWidget(section, 1, Qt::AlignTop);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);

    auto* clean = new QPushButton(texts.cleanCache(), this);
    clean->setObjectName(QStringLiteral("cleanCacheButton"));
    const toolkit::IconGlyph bin = toolkit::iconFor(toolkit::IconRole::CleanCache);
    clean->setText(toolkit::glyphText(bin) + QStringLiteral("  ") + texts.cleanCache());
    QFont cleanFont = clean->font();
    // Icon and label are one string in one font, so the families are listed in order: the icon
    // family comes first to draw the glyph, and characters it lacks fall through to the text
    // families.
    cleanFont.setFamilies(
        {bin.family, QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC")});
    clean->setFont(cleanFont);
    connect(clean, &QPushButton::clicked, this, [this] { openCleanCacheConfirm(); });
    m_cleanButton = clean;
    column->addWidget(clean, 0, Qt::AlignHCenter);

    m_services.providers.watch(appStateProvider(), this, [this] { refreshThemeRows(); });
    // The watch handles later changes; this direct call gives the rows their first values and sets
    // m_rowMode, which cycleThemeMode counts on from.
    refreshThemeRows();
    runDetached(readAddress(QPointer<SettingsPage>(this)), QStringLiteral("settings address"));
}

// Runs detached from the constructor, so the address label stays empty until the read ends. It
// takes a guarded pointer because the page can be destroyed during the wait, and the pointer is
// tested again before the page is touched.
QCoro::Task<void> SettingsPage::readAddress(QPointer<SettingsPage> page) {
    if (!page) co_return;
    runtime::SettingsAccess& access = page->m_services.settingsAccess;
    // Copied into the coroutine's own frame, so the text passed to the read does not depend on the
    // page still being there.
    const QString builtIn = page->m_services.builtInAddress;
    const QString address = co_await runtime::showCurrentConfigAddress(access, builtIn);
    if (!page) co_return;
    page->m_addressValue = address;
    const QString shown = shownAddress(address);
    // The label gets the form with zero-width spaces inserted, while the tooltip gets the plain
    // shown form and m_addressValue the address as it was read. Use m_addressValue, not the
    // label's text, where the real address is needed.
    page->m_address->setText(insertZeroWidthSpaces(shown));
    page->m_address->setToolTip(shown);
}

int SettingsPage::modeIndex() const {
    return int(m_services.theme.currentThemeMode());
}

// A custom pair takes precedence and gives -1. No built-in index equals that, so the chooser then
// marks none of the built-in circles.
int SettingsPage::schemeIndex() const {
    return m_services.theme.customThemePair() ? -1 : m_services.theme.currentThemeIndex();
}

// Also brings m_rowMode back to the mode the theme controller reports, which corrects a count that
// ran ahead of a change that was not applied.
void SettingsPage::refreshThemeRows() {
    const UiTexts& texts = currentUiTexts();
    m_rowMode = modeIndex();
    switch (m_services.theme.currentThemeMode()) {
        case ThemeMode::Light:
            m_modeText->setText(texts.darkOff());
            break;
        case ThemeMode::Dark:
            m_modeText->setText(texts.darkOn());
            break;
        case ThemeMode::System:
            m_modeText->setText(texts.darkSys());
            break;
    }
    // Before the theme has loaded there is no scheme to take a colour from; the swatch is left as
    // it is until a later app state change runs this again.
    if (m_services.theme.isLoaded()) {
        tinted(m_swatch, m_services.theme.themeInEffect().scheme.color(ColorRole::Primary));
    }
}

void SettingsPage::cycleThemeMode() {
    // Steps 0, 1, 2 and back to 0. The count is kept in the page and advanced at the tap, because
    // the change below is not awaited: two quick taps from 0 ask for 1 and then 2, even if the
    // controller still reports 0 at the second.
    m_rowMode = m_rowMode + 1 > 2 ? 0 : m_rowMode + 1;
    ThemeController& theme = m_services.theme;
    // Changing the mode must keep the colours, so the custom pair or the built-in index now in use
    // is applied again with the new mode.
    if (schemeIndex() == -1)
        runDetached(theme.applyCustomTheme(*theme.customThemePair(), m_rowMode),
                    QStringLiteral("theme mode"));
    else
        runDetached(theme.applyBuiltInTheme(schemeIndex(), m_rowMode),
                    QStringLiteral("theme mode"));
}

// The navigator's area comes first, since the dialogs are shown inside it; the screen, and last
// the page's own size, stand in when there is none.
QSize SettingsPage::screenSize() const {
    if (toolkit::Navigator* navigator = toolkit::Navigator::of(this)) return navigator->size();
    const QScreen* screen = this->screen();
    return screen != nullptr ? screen->size() : size();
}

// Returns the shown dialog, or null when the page has no navigator to show it in. The dialog stays
// open after a choice: the new theme arrives as an app state change, and the rebuild moves the
// check mark.
QWidget* SettingsPage::openColourChooser() {
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (navigator == nullptr) return nullptr;
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("colourChooser"));
    dialog->setAutoFillBackground(true);
    const int width = dialogContentWidth(screenSize(), kChooserMaxWidth);
    dialog->setFixedWidth(width);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 8, 0, 8);
    QPointer<QWidget> content;  // the part rebuilt on each change of the app state
    // The captures are copies because the watch keeps and runs this after the function has
    // returned. The dialog and its column stay the same; the body inside them is replaced.
    auto rebuild = [this, dialog, column, width] {
        // The tapped circle may be in the old body: it goes once its click has been handled.
        for (QWidget* old : dialog->findChildren<QWidget*>(QStringLiteral("chooserBody"),
                                                           Qt::FindDirectChildrenOnly)) {
            // Clearing the names matters because the old body lives on until the event loop
            // deletes it. Otherwise a second rebuild in the same turn would find it again, and a
            // search for swatches by name would return old ones beside the new.
            old->setObjectName(QString());
            for (QObject* swatch : old->findChildren<QToolButton*>()) swatch->setObjectName({});
            column->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
        auto* body = new QWidget(dialog);
        body->setObjectName(QStringLiteral("chooserBody"));
        auto* rows = new QVBoxLayout(body);
        rows->setContentsMargins(0, 0, 0, 0);
        // One circle takes 56 px, so a 350 px wide dialog fits 350 / 56 = 6 to a row. The lower
        // limit of 1 keeps a very narrow dialog from giving swatchFlow a zero divisor.
        const int perRow = std::max(1, width / 56);
        ThemeController& theme = m_services.theme;
        const int scheme = schemeIndex();
        std::vector<QToolButton*> builtIn;
        for (int i = 0; i < kBuiltInThemeCount; ++i) {
            QToolButton* swatch =
                swatchButton(builtInThemes()[std::size_t(i)][0].scheme, i == scheme, body);
            connect(swatch, &QToolButton::clicked, this, [this, i] {
                // The mode is read at the tap, not when the circle was made, so choosing a colour
                // keeps the light, dark or system mode in use at that moment.
                runDetached(m_services.theme.applyBuiltInTheme(i, modeIndex()),
                            QStringLiteral("colour scheme"));
            });
            builtIn.push_back(swatch);
        }
        rows->addWidget(swatchFlow(builtIn, perRow, body));
        // Without a colourSets function the list is empty, and the divider and the custom circles
        // are left out.
        const runtime::ThemeColorSets sets =
            m_services.colourSets ? m_services.colourSets() : runtime::ThemeColorSets{};
        if (!sets.empty()) {
            auto* line = new QFrame(body);
            line->setObjectName(QStringLiteral("chooserDivider"));
            line->setFixedHeight(1);
            QColor ink = theme.isLoaded() ? theme.themeInEffect().scheme.color(ColorRole::OnSurface)
                                          : QColor(Qt::black);
            // An alpha of 20 out of 255, about 8 percent, makes the line a faint tint of the text
            // colour.
            ink.setAlpha(20);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(ink.name(QColor::HexArgb)));
            rows->addSpacing(10);
            rows->addWidget(line);
            rows->addSpacing(10);
            std::vector<QToolButton*> custom;
            const ThemePair& inEffect = theme.pairInEffect();
            ThemeRegistry& registry = theme.registry();
            for (const runtime::ThemeColorMaps& set : sets) {
                const std::optional<ThemePair> pair = registry.parseThemeColorPair(set.entry());
                // A set that cannot be parsed into a pair is skipped and gets no circle; the
                // others still show.
                if (!pair) continue;
                const auto lightText = registry.themeMapTextOf((*pair)[0].scheme);
                const auto darkText = registry.themeMapTextOf((*pair)[1].scheme);
                // Schemes are compared by their map text, light with light and dark with dark, and
                // both must match. The first two tests keep a set without texts from being marked
                // merely because the scheme in effect has none either.
                const bool chosen = lightText && darkText &&
                                    lightText == registry.themeMapTextOf(inEffect[0].scheme) &&
                                    darkText == registry.themeMapTextOf(inEffect[1].scheme);
                QToolButton* swatch = swatchButton((*pair)[0].scheme, chosen, body);
                // A copy for the click handler, since `pair` ends with this pass of the loop while
                // the circle can be tapped much later.
                const ThemePair chosenPair = *pair;
                connect(swatch, &QToolButton::clicked, this, [this, chosenPair] {
                    runDetached(m_services.theme.applyCustomTheme(chosenPair, modeIndex()),
                                QStringLiteral("colour scheme"));
                });
                custom.push_back(swatch);
            }
            rows->addWidget(swatchFlow(custom, perRow, body));
        }
        column->addWidget(body);
        // A body added to the dialog once it is shown would only show on a later turn of the
        // loop, and the dialog would size itself without it: show it now, then fit the dialog
        // to it, kept centred where its barrier placed it.
        body->show();
        const QPoint centre = dialog->geometry().center();
        dialog->adjustSize();
        // On the first run the dialog has not been shown yet and its placing is left to
        // showModalDialog. Later runs may change its height, so it is moved to put its new middle
        // on the old one.
        if (dialog->isVisible()) dialog->move(centre - dialog->rect().center());
    };
    // The first body is built before the dialog is shown, so the dialog already has its content
    // and size when it is placed.
    rebuild();
    m_services.providers.watch(appStateProvider(), dialog, rebuild);
    showModalDialog(*navigator, dialog, kSettingsDialogBarrier, true);
    return dialog;
}

QWidget* SettingsPage::openConfigDialog() {
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (navigator == nullptr) return nullptr;
    const UiTexts& texts = currentUiTexts();
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("configDialog"));
    dialog->setAutoFillBackground(true);
    dialog->setFixedWidth(dialogContentWidth(screenSize(), kConfigDialogMaxWidth));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(16, 16, 16, 16);
    // Built from the same settings access and built-in address that readAddress uses, so the field
    // and the row draw on one source.
    auto history =
        runtime::ConfigAddressHistory::create(m_services.settingsAccess, m_services.builtInAddress);
    // Before the theme has loaded an invalid QColor is passed, which carries no colour of its own.
    const QColor error = m_services.theme.isLoaded()
                             ? m_services.theme.themeInEffect().scheme.color(ColorRole::Error)
                             : QColor();
    column->addWidget(
        new ConfigAddressField(history, {texts.api(), texts.inputHint(), error}, dialog));
    dialog->adjustSize();
    showModalDialog(*navigator, dialog, kSettingsDialogBarrier, true);
    return dialog;
}

// Asks before anything is removed: cancel just closes the dialog, and the clean-up starts from the
// confirm button alone. Returns null when there is no navigator.
QWidget* SettingsPage::openCleanCacheConfirm() {
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (navigator == nullptr) return nullptr;
    const UiTexts& texts = currentUiTexts();
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("cleanCacheConfirm"));
    dialog->setAutoFillBackground(true);
    const QSize screen = screenSize();
    // The shorter side of the area, but at least 80 px less than its width: 400 x 800 gives
    // min(400, 320) = 320, and 1200 x 800 gives min(800, 1120) = 800.
    dialog->setFixedWidth(std::min(std::min(screen.width(), screen.height()), screen.width() - 80));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 12);
    auto* title = new QLabel(texts.attention(), dialog);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    title->setFont(titleFont);
    column->addWidget(title);
    auto* tip = new QLabel(texts.cleanTip(), dialog);
    tip->setWordWrap(true);
    column->addWidget(tip);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* confirm = new QPushButton(texts.confirm(), dialog);
    confirm->setObjectName(QStringLiteral("confirm"));
    confirm->setFlat(true);
    auto* cancel = new QPushButton(texts.cancel(), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setFlat(true);
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    // The buttons are pressed long after this function returns, so they hold a guarded pointer and
    // do nothing once the navigator is gone.
    QPointer<toolkit::Navigator> nav = navigator;
    connect(cancel, &QPushButton::clicked, dialog, [nav] {
        if (nav) nav->pop();
    });
    connect(confirm, &QPushButton::clicked, dialog, [this, nav] {
        if (!nav) return;
        // The confirm dialog has to be popped before the progress row is shown; in the other order
        // the pop would take away the progress row, being the newest.
        nav->pop();
        auto* loading = new LoadingRow(QString(), 24);
        loading->setObjectName(QStringLiteral("resetProgress"));
        showModalDialog(*nav, loading, kBlockingBarrier, false);
        // With no storageReset function a default-made set of steps is passed on, so the clean-up
        // and the restart after it still run.
        runtime::ScriptStorageReset steps =
            m_services.storageReset ? m_services.storageReset() : runtime::ScriptStorageReset{};
        runDetached(cleanCaches(QPointer<QWidget>(nav.data()), std::move(steps)),
                    QStringLiteral("clean caches"));
    });
    dialog->adjustSize();
    showModalDialog(*navigator, dialog, kConfirmBarrier, true);
    return dialog;
}

// Works from its parameters alone and touches no member of the page, so it can go on if the page
// is destroyed while the reset is running. The navigator is guarded for the same wait: if it has
// gone, the cast gives null and there is nothing to start over.
QCoro::Task<void> SettingsPage::cleanCaches(QPointer<QWidget> navigator,
                                            runtime::ScriptStorageReset steps) {
    try {
        co_await runtime::resetScriptStorage(std::move(steps));
    } catch (const std::exception& e) {
        // A failed reset is logged and goes no further, so control still reaches the restart below
        // and the progress row is not left standing.
        base::logError(QStringLiteral("clean caches: %1").arg(QString::fromUtf8(e.what())));
    }
    // The app starts over in every case.
    if (auto* nav = qobject_cast<toolkit::Navigator*>(navigator.data())) startOver(*nav);
}

}  // namespace quenlo::app
