#pragma once

#include "app/app_enums.h"
#include "app/app_errors.h"
#include "app/event_channel.h"
#include "toolkit/navigator.h"

#include <QString>
#include <QWidget>

#include <any>
#include <array>
#include <functional>
#include <map>
#include <string_view>
#include <typeinfo>

namespace quenlo::app {

// A route's map argument ("/appMain" {"default": module}, "/book_detail" {"book", "bkType"}...).
using RouteArgumentMap = std::map<QString, std::any>;

// The map argument of the book routes that carry one value beside their kind: {key: value,
// "bkType": kind} ("/book_detail" with "book", "/book_subcate" with "cate").
RouteArgumentMap bookRouteArgument(const QString& key, std::any value, BookType kind);

// How a route's argument is checked before its page is built.
enum class RouteArgumentCheck {
    Ignored,    // the page takes no argument
    AsIs,       // handed over unchecked
    Typed,      // must be of the type the page was registered with
    ReaderMap,  // {"event": EventChannelGetter, "title": text}; only "event" reaches the page
};

struct RouteSpec {
    std::string_view name;
    RouteArgumentCheck check;
};

inline constexpr std::string_view kInitialRoute = "/splashPage";
inline constexpr std::string_view kFallbackRoute = "/error";

// The thirteen routes of the app, and the full-screen copy of the embedded video player (its
// argument: the copy's page inputs).
inline constexpr std::array<RouteSpec, 14> kRouteSpecs = {{
    {"/splashPage", RouteArgumentCheck::Ignored},
    {"/appMain", RouteArgumentCheck::AsIs},
    {"/error", RouteArgumentCheck::Ignored},
    {"/video_search", RouteArgumentCheck::AsIs},
    {"/video_detail", RouteArgumentCheck::Typed},
    {"/video_subcate", RouteArgumentCheck::Typed},
    {"/video_history", RouteArgumentCheck::Ignored},
    {"/book_search", RouteArgumentCheck::AsIs},
    {"/book_detail", RouteArgumentCheck::AsIs},
    {"/book_subcate", RouteArgumentCheck::AsIs},
    {"/book_history", RouteArgumentCheck::Typed},
    {"/book_novel_reader", RouteArgumentCheck::ReaderMap},
    {"/book_comic_reader", RouteArgumentCheck::ReaderMap},
    {"/video_player_full_screen", RouteArgumentCheck::Typed},
}};

// The table from route name to page builder. The names and their argument checks are fixed
// here; each page registers its builder at start-up (pages depend on the app, not the other way
// round). A name without an entry, or whose page is not registered, gives the fallback page (an
// empty box); an argument that fails its check throws TypeError while the page is built. Made
// once by the start-up code; UI thread.
class RouteTable {
public:
    // `context` is the navigator the page is built for.
    using PageBuilder = std::function<QWidget*(QWidget* context, const std::any& argument)>;

    RouteTable() = default;

    // For Ignored and AsIs routes.
    void setPage(std::string_view name, PageBuilder builder);
    // For Typed routes: the builder gets the argument as a T.
    template <class T>
    void setTypedPage(std::string_view name, std::function<QWidget*(QWidget*, const T&)> builder) {
        setChecked(name, RouteArgumentCheck::Typed,
                   [builder = std::move(builder), name](QWidget* context, const std::any& arg) {
                       const T* typed = std::any_cast<T>(&arg);
                       if (typed == nullptr) throw typeError(name, typeid(T).name(), arg);
                       return builder(context, *typed);
                   });
    }
    // For the two readers: the builder gets the "event" getter.
    void setReaderPage(std::string_view name,
                       std::function<QWidget*(QWidget*, const EventChannelGetter&)> builder);

    static const RouteSpec* specOf(const QString& name);
    bool hasPage(const QString& name) const;
    // The page for a name and argument; the fallback page for a name without a page.
    QWidget* buildPage(const toolkit::RouteSettings& settings, QWidget* context) const;
    static QWidget* buildFallbackPage();

private:
    void setChecked(std::string_view name, RouteArgumentCheck check, PageBuilder builder);
    static TypeError typeError(std::string_view route, const char* wanted, const std::any& arg);

    std::map<QString, PageBuilder> m_builders;
};

}  // namespace quenlo::app
