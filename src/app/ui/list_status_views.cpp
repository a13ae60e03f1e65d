/*
 * Turns the load status of a list into the widget that stands for it: a loading row, a centred
 * message, a retry footer or a box without height. buildListStatusView picks the function of the
 * family, and that maps the status to one of the small builders at the top. The widgets come back
 * without a parent, so the caller has to place them and takes them over. Those with a button reach
 * back to the list controller when clicked, possibly long after they were built.
 * refreshCategoryList stands apart: it resets the caller's page fields and reloads.
 */
#include "app/ui/list_status_views.h"

#include "app/ui/empty_state_view.h"
#include "app/ui_texts.h"
#include "toolkit/progress_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenlo::app {

using toolkit::ListStatus;

namespace {

constexpr int kLoadingSize = 16;

// Stands for "nothing to show": the caller gets a real widget to insert, not a null pointer to
// check for.
QWidget* zeroHeightBox() {
    auto* box = new QWidget;
    box->setFixedHeight(0);
    return box;
}

// A view that fills what is left of the list and centres `content` in it.
QWidget* centredFill(QWidget* content) {
    auto* fill = new QWidget;
    auto* layout = new QVBoxLayout(fill);
    layout->setContentsMargins(0, 0, 0, 0);
    // This stretch and the one below the content share the spare height equally: with 300 pixels
    // left over, 150 go above and 150 below.
    layout->addStretch(1);
    layout->addWidget(content, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return fill;
}

// Note the order: lookupUiText takes the text first and the key second, the reverse of the
// parameters here.
QWidget* loadingRow(const QString& key, const char* fallback) {
    return new LoadingRow(lookupUiText(QString::fromUtf8(fallback), key), kLoadingSize);
}

// The further-page loading row, with 10 pixels above it.
QWidget* loadingMoreRow() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(loadingRow(QStringLiteral("loadList"), "正在加载列表..."), 0,
                      Qt::AlignHCenter);
    return box;
}

QString noDataText() {
    return lookupUiText(QStringLiteral("暂无数据"), QStringLiteral("noData"));
}
QString reloadText() {
    return lookupUiText(QStringLiteral("重新加载"), QStringLiteral("reload"));
}

// "暂无数据" with one "重新加载" action that reloads the first page with clearing.
QWidget* noDataWithReload(toolkit::ListPageController& source) {
    // The view belongs to a widget tree, not to the controller, so it may still be on screen when
    // the controller is destroyed. The guarded pointer is null by then and a click does nothing.
    QPointer<toolkit::ListPageController> guarded(&source);
    return centredFill(new EmptyStateView(
        {.message = noDataText(), .actionLabels = {reloadText()}, .actionCallbacks = {[guarded] {
                                                                      // The source logs its own
                                                                      // failures.
                                                                      if (guarded)
                                                                          guarded->refreshList(
                                                                              true);
                                                                  }}}));
}

QWidget* retryFooter(toolkit::ListPageController& source) {
    auto* button = new QPushButton(reloadText());
    button->setFlat(true);
    QPointer<toolkit::ListPageController> guarded(&source);
    // The button is also the context of the connection, so the handler goes when the button does;
    // the guard covers the other end, a controller that is destroyed first.
    QObject::connect(button, &QPushButton::clicked, button, [guarded] {
        if (guarded) guarded->retryLoad();
    });
    // The box takes whatever width the list gives and keeps the button at its own size in the
    // middle.
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button, 0, Qt::AlignCenter);
    return box;
}

// A failed first load is shown just like an empty list, with the reload action. There is no
// default label, so the compiler can report a status added later; at run time such a status would
// end at the box without height.
QWidget* standardView(ListStatus status, toolkit::ListPageController& source) {
    switch (status) {
        case ListStatus::LoadingMore:
            return loadingMoreRow();
        case ListStatus::FirstLoading:
            return centredFill(loadingRow(QStringLiteral("loadList"), "正在加载列表..."));
        case ListStatus::MoreFailed:
            return retryFooter(source);
        case ListStatus::FirstLoadFailed:
        case ListStatus::Empty:
            return noDataWithReload(source);
        case ListStatus::Idle:
        case ListStatus::NoMore:
            break;
    }
    return zeroHeightBox();
}

// None of these views has an action, so no controller is passed in. Statuses without a case of
// their own, the two failures among them, give the box without height.
QWidget* historyView(ListStatus status) {
    switch (status) {
        case ListStatus::LoadingMore:
            return loadingMoreRow();
        case ListStatus::FirstLoading:
            return centredFill(loadingRow(QStringLiteral("loading"), "正在加载，请稍候..."));
        case ListStatus::Empty:
            return centredFill(new EmptyStateView({.message = noDataText()}));
        default:
            return zeroHeightBox();
    }
}

}  // namespace

LoadingRow::LoadingRow(const QString& text, int size, std::optional<QFont> font,
                       std::optional<QColor> color, toolkit::FrameScheduler& frames,
                       QWidget* parent)
    : QWidget(parent),
      m_spinner(new toolkit::ProgressSpinner(size, 3, frames)),
      m_text(new QLabel(text)) {
    // The spinner and the label are made without a parent; adding them to this layout makes them
    // children of the row, which then deletes them.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (color) {
        m_spinner->setColor(*color);
        // WindowText is the role a label draws its text with; the change is made on a copy, so it
        // has to be set back.
        QPalette palette = m_text->palette();
        palette.setColor(QPalette::WindowText, *color);
        m_text->setPalette(palette);
    }
    if (font) m_text->setFont(*font);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    // Maximum makes the size hint the upper limit, so a wider parent can't stretch the row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

QWidget* buildListStatusView(ListStatusViews family, ListStatus status,
                             toolkit::ListPageController& source, bool searchLoadingHidden) {
    switch (family) {
        case ListStatusViews::Standard:
            return standardView(status, source);
        case ListStatusViews::History:
            return historyView(status);
        case ListStatusViews::SearchGrid:
            // The flag counts for this case alone: LoadingMore gives the loading row with the flag
            // false and the empty box with it true, while FirstLoading gives the empty box either
            // way.
            if (status == ListStatus::LoadingMore && !searchLoadingHidden) return loadingMoreRow();
            return zeroHeightBox();
    }
    return zeroHeightBox();
}

// A QCoro task runs at once up to its first suspension, and the two references aren't touched
// after that, so they need to be valid only during the call. Old values such as 3 and 12 become 0
// and -1 even if the refresh then fails.
QCoro::Task<bool> refreshCategoryList(int& pageCounter, int& pageCount,
                                      toolkit::ListPageController& source) {
    pageCounter = 0;
    pageCount = -1;
    co_return co_await source.refreshList(true);
}

}  // namespace quenlo::app
