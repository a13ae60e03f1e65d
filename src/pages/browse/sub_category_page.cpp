/*
 * Puts a back arrow and the category's name in a bar above a CategoryListPage, which does the
 * listing itself. For the book route, argumentsOf unpacks the type-erased map into the category
 * and kind that the constructor takes, with entryOf checking each entry. It is static, so a bad
 * argument throws before a page is needed.
 */
#include "pages/browse/sub_category_page.h"

#include "app/app_errors.h"
#include "app/ui/route_table.h"
#include "pages/browse/back_arrow.h"
#include "pages/browse/category_list_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace quenlo::pages::browse {

namespace {

constexpr int kBarHeight = 56;

// The entry of the map under `key` as a T; throws TypeError when it is missing or another type.
template <class T>
const T& entryOf(const app::RouteArgumentMap& map, const char* key, const char* typeName) {
    const auto found = map.find(QString::fromLatin1(key));
    // The pointer form of any_cast gives null on another type instead of throwing bad_any_cast, so
    // both failures reach the one TypeError. The match is exact: a kind stored as an int does not
    // pass as a BookType.
    const T* value = found == map.end() ? nullptr : std::any_cast<T>(&found->second);
    if (value == nullptr)
        throw app::TypeError(QStringLiteral("route /book_subcate: \"%1\" is not a %2")
                                 .arg(QString::fromLatin1(key), QString::fromLatin1(typeName)));
    return *value;
}

}  // namespace

// The label takes the name here, before the body moves the category into the list page.
SubCategoryPage::SubCategoryPage(BrowseServices services, runtime::SiteCategory category,
                                 std::optional<app::BookType> kind, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(category.name)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    bar->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 12, 0);
    m_back = makeBackArrow(this, bar);
    row->addWidget(m_back);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(18);
    m_title->setFont(titleFont);
    // With its width hint ignored, a long name is clipped rather than widening the page.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    column->addWidget(bar);

    m_list = new CategoryListPage(
        std::move(services), std::make_shared<runtime::SiteCategory>(std::move(category)), kind);
    column->addWidget(m_list, 1);
}

QString SubCategoryPage::title() const {
    return m_title->text();
}

std::pair<runtime::SiteCategory, app::BookType> BookCategoryPage::argumentsOf(
    const std::any& argument) {
    const auto* map = std::any_cast<app::RouteArgumentMap>(&argument);
    if (map == nullptr)
        throw app::TypeError(QStringLiteral("route /book_subcate: the argument is not a map"));
    // The pair copies both entries, so it stays valid after the route argument is gone.
    return {entryOf<runtime::SiteCategory>(*map, "cate", "SiteCategory"),
            entryOf<app::BookType>(*map, "bkType", "BookType")};
}

}  // namespace quenlo::pages::browse
