#include "pages/browse/site_chooser.h"

#include "app/ui_texts.h"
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
}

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
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(4, 0, 4, 0);
    auto* name = new QLabel(button);
    row->addWidget(name);
    row->addWidget(
        toolkit::makeGlyphLabel(toolkit::iconFor(toolkit::IconRole::SiteTitle), 18, {}, button));
    return {button, name};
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
    const QSize screen = context->screen() ? context->screen()->size() : QSize(1280, 720);
    auto* dialog = new QWidget;
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(app::currentUiTexts().homeSite()));
    auto* list = new QListWidget;
    for (const runtime::SitePtr& site : sites) {
        auto* row = new QListWidgetItem(site->name, list);
        row->setSizeHint(QSize(0, int(kRowHeight)));
    }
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
    // After its first layout: the current site in the middle of the list.
    QTimer::singleShot(0, list, [list, currentIndex, count = int(sites.size())] {
        const double view = list->viewport()->height();
        list->verticalScrollBar()->setValue(
            int(siteListScrollOffset(currentIndex, count, kRowHeight, view)));
    });
    return list;
}

}  // namespace quenlo::pages::browse
