/*
 * Shows the app's modules in a pager, with a menu over a scrim to switch between them and a guard
 * that answers the back key. A tap on an entry goes through ModuleMenu::entryTapped to
 * onMainTabSelected, which turns the pager, stores the choice, moves the mark and closes the menu.
 * The overlays are children placed by hand: layoutOverlays sets both their geometry and their
 * stacking. One index, the position in kModuleOrder, serves the pager, the menu and the stored
 * value.
 */
#include "app/shell/main_page.h"

#include "app/detached_task.h"
#include "app/settings_store.h"
#include "app/shell/back_press_guard.h"
#include "app/shell/shell_navigation.h"
#include "app/shell/startup_notices.h"
#include "app/ui/route_table.h"
#include "app/ui_texts.h"
#include "toolkit/navigator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quenlo::app {

namespace {

// The position here is also the pager's page, the menu's entry and, plus one, the number stored as
// the last module. Moving an entry therefore changes what stored numbers mean, and the page
// builders have to follow the same order.
constexpr std::array<ModuleEntry, 5> kModuleOrder = {{
    {ModuleName::Video, "video", toolkit::IconRole::ModuleVideo},
    {ModuleName::Read, "tingshu", toolkit::IconRole::ModuleNovel},
    {ModuleName::Comic, "comic", toolkit::IconRole::ModuleComic},
    {ModuleName::Pan, "pan", toolkit::IconRole::ModuleCloudDrive},
    {ModuleName::Setting, "setting", toolkit::IconRole::ModuleSettings},
}};

QString menuLabel(const char* key) {
    const UiTexts& texts = currentUiTexts();
    const QString k = QString::fromLatin1(key);
    if (k == QLatin1String("video")) return texts.video();
    if (k == QLatin1String("tingshu")) return texts.tingshu();
    if (k == QLatin1String("comic")) return texts.comic();
    if (k == QLatin1String("pan")) return texts.pan();
    return texts.setting();
}

// Takes a click as a tap.
class TapArea : public QWidget {
public:
    explicit TapArea(std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), m_onTap(std::move(onTap)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the widget does nothing, so a press can be called off by dragging
        // away.
        if (rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }
    void paintEvent(QPaintEvent*) override {
        if (!property("scrim").toBool() && !property("selected").toBool()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (property("scrim").toBool()) {
            painter.fillRect(rect(), QColor(0, 0, 0, 138));
            return;
        }
        QColor mark = palette().color(QPalette::Highlight);
        mark.setAlpha(60);
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark);
        // At the minimum entry height of 52 the inset of 2 above and below leaves 48, so a radius
        // of 24 gives fully round ends.
        painter.drawRoundedRect(rect().adjusted(8, 2, -8, -2), 24, 24);
    }

private:
    std::function<void()> m_onTap;
};

// The menu header: three lines over a large faint mark in the corner.
class MenuHeader : public QWidget {
public:
    explicit MenuHeader(QWidget* parent) : QWidget(parent) {
        const UiTexts& texts = currentUiTexts();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 28, 20, 20);
        m_title = new QLabel(texts.title(), this);
        m_title->setObjectName(QStringLiteral("menuTitle"));
        QFont titleFont = m_title->font();
        titleFont.setPixelSize(28);
        titleFont.setBold(true);
        m_title->setFont(titleFont);
        column->addWidget(m_title);
        auto* slogan = new QLabel(texts.poem(), this);
        slogan->setObjectName(QStringLiteral("menuSlogan"));
        column->addWidget(slogan);
        auto* version =
            new QLabel(texts.version(QString::fromLatin1(ModuleMenu::kVersionText)), this);
        version->setObjectName(QStringLiteral("menuVersion"));
        column->addWidget(version);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const toolkit::IconGlyph mark = toolkit::iconFor(toolkit::IconRole::MenuHeaderMark);
        // Follows the title's font, whose 28 pixels give int(61.6) = 61. The box below stands 8
        // from the right edge and 4 from the bottom.
        const int size = int(2.2 * m_title->font().pixelSize());
        QPainter painter(this);
        QColor color = palette().color(QPalette::Highlight);
        color.setAlpha(51);
        painter.setPen(color);
        painter.setFont(toolkit::glyphFont(mark, size));
        const QRect box(width() - size - 8, height() - size - 4, size, size);
        painter.drawText(box, Qt::AlignCenter, toolkit::glyphText(mark));
    }

private:
    QLabel* m_title;
};

}  // namespace

const std::array<ModuleEntry, 5>& moduleOrder() {
    return kModuleOrder;
}

// Gives -1 for a module not in the table; setSelected then marks no entry, and the constructor
// falls back to the first page.
int moduleTabIndex(ModuleName module) {
    for (std::size_t i = 0; i < kModuleOrder.size(); ++i)
        if (kModuleOrder[i].module == module) return int(i);
    return -1;
}

ModuleMenu::ModuleMenu(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("moduleMenu"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(2);
    column->addWidget(new MenuHeader(this));
    for (std::size_t i = 0; i < kModuleOrder.size(); ++i) {
        const int index = int(i);
        auto* entry = new TapArea([this, index] { tapEntry(index); }, this);
        entry->setObjectName(QStringLiteral("menuEntry%1").arg(index));
        entry->setMinimumHeight(52);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(28, 0, 20, 0);
        row->setSpacing(16);
        row->addWidget(
            toolkit::makeGlyphLabel(toolkit::iconFor(kModuleOrder[i].icon), 22, {}, entry));
        auto* label = new QLabel(menuLabel(kModuleOrder[i].textKey), entry);
        label->setObjectName(QStringLiteral("menuLabel"));
        QFont font = label->font();
        font.setPixelSize(16);
        label->setFont(font);
        row->addWidget(label, 1);
        m_entries[i] = entry;
        column->addWidget(entry);
    }
    column->addStretch(1);
}

void ModuleMenu::setSelected(int index) {
    m_selected = index;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        // The entry's paintEvent reads this property, but changing a dynamic property does not
        // repaint a widget, hence the update() after it.
        m_entries[i]->setProperty("selected", int(i) == index);
        m_entries[i]->update();
    }
}

void ModuleMenu::tapEntry(int index) {
    emit entryTapped(index);
}

MainPage::MainPage(Services services, ModuleName start, const ModulePageBuilders& builders,
                   QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    setObjectName(QStringLiteral("mainPage"));
    // Holds the keyboard for the back key once clicked; Tab passes it by for the page's own
    // controls, so no focus stop rings the whole page.
    setFocusPolicy(Qt::ClickFocus);
    m_pager = new QStackedWidget(this);
    for (const ModulePageBuilder& build : builders) {
        // An empty builder still yields a page; skipping it would shift the pages after it away
        // from their module index.
        QWidget* page = build ? build() : RouteTable::buildFallbackPage();
        m_pager->addWidget(page);
    }
    m_current = start;
    m_pager->setCurrentIndex(std::max(0, moduleTabIndex(start)));

    auto* menuButton = new QToolButton(this);
    menuButton->setObjectName(QStringLiteral("menuButton"));
    const toolkit::IconGlyph menuGlyph = toolkit::iconFor(toolkit::IconRole::OpenMenu);
    menuButton->setText(toolkit::glyphText(menuGlyph));
    menuButton->setFont(toolkit::glyphFont(menuGlyph, 24));
    menuButton->setAutoRaise(true);
    menuButton->setFixedSize(44, 44);
    connect(menuButton, &QToolButton::clicked, this, &MainPage::openMenu);
    m_menuButton = menuButton;

    // The services were moved into the member, so the parameter must not be read here. An empty
    // clock is replaced, as the guard calls it without testing it.
    BackPressGuard::MicrosClock guardClock =
        m_services.nowMicros ? m_services.nowMicros
                             : BackPressGuard::MicrosClock(BackPressGuard::steadyMicros);
    m_guard = new BackPressGuard(m_services.frames, guardClock, this);

    auto* scrim = new TapArea([this] { closeMenu(); }, this);
    scrim->setProperty("scrim", true);
    m_scrim = scrim;
    m_scrim->hide();
    m_menu = new ModuleMenu(this);
    m_menu->setSelected(moduleTabIndex(start));
    m_menu->hide();
    connect(m_menu, &ModuleMenu::entryTapped, this, &MainPage::onMainTabSelected);
    // Comes last, since it reaches through the button, the guard, the scrim and the menu, which
    // must exist by then.
    layoutOverlays();
}

bool MainPage::isMenuOpen() const {
    // isHidden tells whether the menu itself was hidden, whatever the state of the page; isVisible
    // would be false for an open menu on a page that is not on screen.
    return !m_menu->isHidden();
}

void MainPage::openMenu() {
    m_scrim->show();
    m_scrim->raise();
    m_menu->show();
    m_menu->raise();
    layoutOverlays();
}

void MainPage::closeMenu() {
    m_menu->hide();
    m_scrim->hide();
}

void MainPage::onMainTabSelected(int index) {
    if (index < 0 || index >= int(kModuleOrder.size())) return;
    m_pager->setCurrentIndex(index);
    const ModuleName module = kModuleOrder[std::size_t(index)].module;
    // The settings module is not remembered, so the stored number stays that of the module chosen
    // before it. Comic at index 2 is stored as 3.
    if (module != ModuleName::Setting)
        runDetached(m_services.settings.writeSetting(SettingKey::LastModule,
                                                     base::Value(std::int64_t(index + 1))),
                    QStringLiteral("last module"));
    m_current = module;
    m_menu->setSelected(index);
    emit currentModuleChanged(module);
    closeMenu();
}

void MainPage::layoutOverlays() {
    m_pager->setGeometry(rect());
    m_menuButton->move(6, 6);
    m_menuButton->raise();
    // A hidden toast adds nothing to the guard's size hint, and showing it does not lay the
    // overlays out again, so the floor of 200 by 40 gives it room.
    const QSize guardSize = m_guard->sizeHint().expandedTo(QSize(200, 40));
    m_guard->setGeometry((width() - guardSize.width()) / 2, height() - 30 - guardSize.height(),
                         guardSize.width(), guardSize.height());
    m_guard->raise();
    m_scrim->setGeometry(rect());
    // A page 360 wide gives a menu of 288; from 380 on it stays at 304.
    m_menu->setGeometry(0, 0, std::min(304, int(width() * 0.8)), height());
    // The raises above would leave the button and the guard over an open menu, so the scrim and
    // then the menu go back on top, in that order.
    if (isMenuOpen()) {
        m_scrim->raise();
        m_menu->raise();
    }
}

void MainPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void MainPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (toolkit::Route* route = routeOf(navigator, this)) {
        QPointer<BackPressGuard> guard = m_guard;
        // The hook holds a guarded pointer in case the route outlives the page; with the guard
        // gone, false still keeps the route.
        route->setWillPop([guard] { return guard ? guard->onBackPressed() : false; });
    }
    // The notice check runs once the page has been drawn.
    if (m_services.notices != nullptr) {
        QPointer<MainPage> self = this;
        StartupNotices* notices = m_services.notices;
        // The zero timer fires once control is back in the event loop. It is started at each show
        // event of the page, not just the first.
        QTimer::singleShot(0, this, [self, notices] {
            if (self) notices->scheduleCheck(self);
        });
    }
}

void MainPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        // An open menu takes the key alone: the guard is not asked, so closing the menu does not
        // count as the first of two presses.
        if (isMenuOpen()) {
            closeMenu();
        } else if (toolkit::Navigator* navigator = toolkit::Navigator::of(this)) {
            // The route asks the guard first, which always keeps the page.
            navigator->maybePop();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace quenlo::app
