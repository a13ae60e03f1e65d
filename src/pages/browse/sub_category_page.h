#pragma once

// One category of a site on a page of its own: "/video_subcate" (VideoSubCategoryPage, given the
// category) and "/book_subcate" (BookCategoryPage, given the category and the book kind). An app
// bar with a back button and the category's name, and below it the category list page of that
// category with its filters, paging, pull-to-refresh and item taps. No actions of its own; the
// back button closes it. UI worker.

#include "pages/browse/browse_services.h"
#include "runtime/site_records.h"

#include <QWidget>

#include <any>
#include <optional>
#include <utility>

class QAbstractButton;
class QLabel;

namespace quenlo::pages::browse {

class CategoryListPage;

class SubCategoryPage : public QWidget {
    Q_OBJECT
public:
    // No kind: a video category.
    SubCategoryPage(BrowseServices services, runtime::SiteCategory category,
                    std::optional<app::BookType> kind, QWidget* parent = nullptr);

    QString title() const;
    QAbstractButton* backButton() const { return m_back; }
    CategoryListPage* list() const { return m_list; }

private:
    QAbstractButton* m_back;
    QLabel* m_title;
    CategoryListPage* m_list;
};

// "/video_subcate".
class VideoSubCategoryPage : public SubCategoryPage {
public:
    VideoSubCategoryPage(BrowseServices services, runtime::SiteCategory category,
                         QWidget* parent = nullptr)
        : SubCategoryPage(std::move(services), std::move(category), std::nullopt, parent) {}
};

// "/book_subcate".
class BookCategoryPage : public SubCategoryPage {
public:
    BookCategoryPage(BrowseServices services, runtime::SiteCategory category, app::BookType kind,
                     QWidget* parent = nullptr)
        : SubCategoryPage(std::move(services), std::move(category), kind, parent) {}

    // The category and the kind of the route's map {"cate": category, "bkType": kind}. Throws
    // TypeError naming the entry that is missing or of another type.
    static std::pair<runtime::SiteCategory, app::BookType> argumentsOf(const std::any& argument);
};

}  // namespace quenlo::pages::browse
