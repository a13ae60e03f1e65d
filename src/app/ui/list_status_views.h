#pragma once

#include "toolkit/frame_scheduler.h"
#include "toolkit/list_page_controller.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

namespace quenlo::toolkit {
class ProgressSpinner;
}

class QLabel;

namespace quenlo::app {

// A spinner with a stroke of 3 in a square of `size`, then after 10 pixels the text; as narrow as
// its content and centred. Colour and font default to the palette's and the widget's.
class LoadingRow : public QWidget {
    Q_OBJECT
public:
    LoadingRow(const QString& text, int size, std::optional<QFont> font = std::nullopt,
               std::optional<QColor> color = std::nullopt,
               toolkit::FrameScheduler& frames = toolkit::FrameScheduler::shared(),
               QWidget* parent = nullptr);
    QLabel* textLabel() const { return m_text; }
    toolkit::ProgressSpinner* spinner() const { return m_spinner; }

private:
    toolkit::ProgressSpinner* m_spinner;
    QLabel* m_text;
};

// The families of status views the list pages use.
enum class ListStatusViews {
    Standard,    // the cloud-drive home list and the book and video category lists
    History,     // the video and book history lists
    SearchGrid,  // the per-site result grids of the book search page
};

// The view of one list status for a family. Actions act on `source`: the "重新加载" footer
// retries the further page; the "暂无数据" view's action reloads from the first page with
// clearing. `searchLoadingHidden` is the search page's flag that hides its grids' loading row.
QWidget* buildListStatusView(ListStatusViews family, toolkit::ListStatus status,
                             toolkit::ListPageController& source, bool searchLoadingHidden = false);

// The pull-to-refresh of a category list: page counter 0, page count not yet known (-1), then a
// refresh from the first page with clearing. The two fields are set before anything is awaited.
QCoro::Task<bool> refreshCategoryList(int& pageCounter, int& pageCount,
                                      toolkit::ListPageController& source);

}  // namespace quenlo::app
