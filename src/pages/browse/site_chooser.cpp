#include "pages/browse/site_chooser.h"

#include "app/ui_texts.h"
#include "toolkit/animation.h"
#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quenlo::pages::browse {

namespace {

constexpr double kRowHeight = 56;

// A tappable title as wide as its name and glyph, and narrower when the bar has less room: it
// can shrink to the glyph, and the name is cut at its edge.
class SiteTitleButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
};

}  // namespace

int siteChooserRowCount(double screenWidth, double screenHeight) {
    const double s = std::min(screenWidth, screenHeight);
    const int ceiling = int(std::ceil(s / kRowHeight));
    return ceiling % 2 == 1 ? int(std::floor(s / kRowHeight)) : ceiling;
}

double siteChooserWidth(double screenWidth, double screenHeight) {
    return screenWidth <= screenHeight ? screenWidth : 0.8 * screenHeight;
}

double siteListScrollOffset(int index, int count, double rowHeight, double viewHeight) {
    const double t = rowHeight * index + rowHeight / 2 - viewHeight / 2;
    const double content = count * rowHeight;
    if (t < 0 || content < viewHeight) return 0;
    return std::min(t, content - viewHeight);
}

SiteTitle makeSiteTitle(QWidget* parent) {
    auto* button = new SiteTitleButton(parent);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(4, 0, 4, 0);
    auto* name = new QLabel(button);
    name->setMinimumWidth(1);  // cut rather than widen the bar
    row->addWidget(name, 1);
    row->addWidget(
        toolkit::makeGlyphLabel(toolkit::iconFor(toolkit::IconRole::SiteTitle), 18, {}, button));
    return {button, name};
}

void showSiteName(QLabel* name, const QString& text) {
    name->setText(text);
    // The bar lays the title out again for the new width of its content.
    name->parentWidget()->updateGeometry();
}

QListWidget* showSiteChooser(QWidget* context, const runtime::SiteList& sites,
                             const QString& currentKey, std::function<void(int)> onChoose) {
    toolkit::Navigator* navigator = toolkit::Navigator::of(context);
    if (!navigator) return nullptr;
    int currentIndex = -1;
    for (size_t i = 0; i < sites.size(); ++i)
        if (sites[i]->key == currentKey) {
            currentIndex = int(i);
            break;
        }
    // The screen the app has is its window: the navigator fills it.
    const QSize screen = navigator->size();
    auto* dialog = new QWidget;
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(app::currentUiTexts().homeSite()));
    auto* list = new QListWidget;
    for (const runtime::SitePtr& site : sites) {
        auto* row = new QListWidgetItem(site->name, list);
        row->setSizeHint(QSize(0, int(kRowHeight)));
    }
    // The list opens at its top; the current row is brought to the middle by the scroll below.
    list->setAutoScroll(false);
    if (currentIndex >= 0) list->setCurrentRow(currentIndex);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    const int rows = siteChooserRowCount(screen.width(), screen.height());
    const int width = int(
        std::min<double>(siteChooserWidth(screen.width(), screen.height()), screen.width() - 80));
    list->setFixedSize(width, std::min(rows, int(sites.size())) * int(kRowHeight) + 4);
    column->addWidget(list);
    dialog->setAutoFillBackground(true);
    QPointer<toolkit::Navigator> nav(navigator);
    QObject::connect(list, &QListWidget::itemClicked, list,
                     [nav, list, onChoose = std::move(onChoose)](QListWidgetItem* item) {
                         const int index = list->row(item);
                         if (nav) nav->pop();
                         onChoose(index);
                     });
    navigator->pushDialog(dialog, QColor(0, 0, 0, int(0.54 * 255)));
    // After its first layout: the current site scrolled to the middle of the list's height less
    // 40, over 200 ms.
    QTimer::singleShot(0, list, [list, currentIndex, count = int(sites.size())] {
        const double view = list->height() - 40;
        QScrollBar* bar = list->verticalScrollBar();
        QVariantAnimation* scroll = toolkit::makeListScrollAnimation(list);
        QObject::connect(scroll, &QVariantAnimation::valueChanged, bar,
                         [bar](const QVariant& value) { bar->setValue(value.toInt()); });
        scroll->setStartValue(bar->value());
        scroll->setEndValue(
            int(std::lround(siteListScrollOffset(currentIndex, count, kRowHeight, view))));
        scroll->start(QAbstractAnimation::DeleteWhenStopped);
    });
    return list;
}

}  // namespace quenlo::pages::browse
