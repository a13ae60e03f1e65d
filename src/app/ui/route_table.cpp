/*
 * Maps route names to page builders and checks a route's argument before the builder sees it.
 * Registration wraps the builder in the check that kRouteSpecs fixes for the name and stores it in
 * m_builders; buildPage later finds the wrapper and runs it. A wrong argument therefore shows up
 * as a TypeError when the route is opened, not when the page is registered. Registering a name
 * again replaces its builder.
 */
#include "app/ui/route_table.h"

#include "base/app_log.h"

namespace quenlo::app {

namespace {
// A string_view need not end in a zero byte, so its length is passed along.
QString textOf(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
}  // namespace

// The kind is stored as a BookType, and std::any gives it back only to a cast to that exact type.
// A map keeps the first of two equal keys, so with "bkType" as `key` the value would stay and the
// kind be dropped.
RouteArgumentMap bookRouteArgument(const QString& key, std::any value, BookType kind) {
    return RouteArgumentMap{{key, std::move(value)}, {QStringLiteral("bkType"), kind}};
}

// The result points into the constant table and stays valid for the whole run; it is null for an
// unknown name.
const RouteSpec* RouteTable::specOf(const QString& name) {
    for (const RouteSpec& spec : kRouteSpecs)
        if (textOf(spec.name) == name) return &spec;
    return nullptr;
}

void RouteTable::setChecked(std::string_view name, RouteArgumentCheck check, PageBuilder builder) {
    const RouteSpec* spec = specOf(textOf(name));
    // Registering an unknown route or with another check than the table's is a programming error.
    Q_ASSERT(spec != nullptr && spec->check == check);
    // With assertions compiled out, an unknown name is ignored here.
    if (spec == nullptr) return;
    m_builders[textOf(name)] = std::move(builder);
}

void RouteTable::setPage(std::string_view name, PageBuilder builder) {
    const RouteSpec* spec = specOf(textOf(name));
    Q_ASSERT(spec != nullptr);
    if (spec == nullptr) return;
    Q_ASSERT(spec->check == RouteArgumentCheck::Ignored || spec->check == RouteArgumentCheck::AsIs);
    if (spec->check == RouteArgumentCheck::Ignored) {
        // Whatever argument was pushed, the builder gets an empty one, so a page on an Ignored
        // route can't come to depend on it.
        m_builders[textOf(name)] = [builder = std::move(builder)](QWidget* context,
                                                                  const std::any&) {
            return builder(context, {});
        };
    } else {
        // The builder receives the raw std::any and has to cast it itself.
        m_builders[textOf(name)] = std::move(builder);
    }
}

void RouteTable::setReaderPage(
    std::string_view name, std::function<QWidget*(QWidget*, const EventChannelGetter&)> builder) {
    // The wrapper keeps `name` as a view, so its characters must outlive the table, as those of a
    // string literal do.
    setChecked(name, RouteArgumentCheck::ReaderMap,
               [builder = std::move(builder), name](QWidget* context, const std::any& arg) {
                   // The pointer form of any_cast gives null on a mismatch and doesn't throw
                   // std::bad_any_cast, so the error can name the route.
                   const auto* map = std::any_cast<RouteArgumentMap>(&arg);
                   if (map == nullptr) throw typeError(name, "RouteArgumentMap", arg);
                   const auto event = map->find(QStringLiteral("event"));
                   const EventChannelGetter* getter =
                       event == map->end() ? nullptr
                                           : std::any_cast<EventChannelGetter>(&event->second);
                   if (getter == nullptr)
                       throw typeError(name, "EventChannelGetter for \"event\"",
                                       event == map->end() ? std::any() : event->second);
                   // The title is checked although the reader does not use it.
                   const auto title = map->find(QStringLiteral("title"));
                   // The type must match exactly: a title stored as a const char* is refused just
                   // like a missing one.
                   if (title == map->end() || std::any_cast<QString>(&title->second) == nullptr)
                       throw typeError(name, "QString for \"title\"",
                                       title == map->end() ? std::any() : title->second);
                   return builder(context, *getter);
               });
}

bool RouteTable::hasPage(const QString& name) const {
    return m_builders.count(name) > 0;
}

QWidget* RouteTable::buildPage(const toolkit::RouteSettings& settings, QWidget* context) const {
    auto it = m_builders.find(settings.name);
    if (it == m_builders.end()) {
        // Only a name outside the table is logged; a known route without a registered page gets
        // the fallback silently.
        if (specOf(settings.name) == nullptr)
            base::logDebug(QStringLiteral("no route %1: fallback page").arg(settings.name));
        return buildFallbackPage();
    }
    return it->second(context, settings.arguments);
}

QWidget* RouteTable::buildFallbackPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("fallbackPage"));
    return page;
}

// An empty argument is reported as type "none", for example "route /book_novel_reader: argument of
// type none is not a RouteArgumentMap". Other type names come from type_info and look different
// from compiler to compiler.
TypeError RouteTable::typeError(std::string_view route, const char* wanted, const std::any& arg) {
    return TypeError(QStringLiteral("route %1: argument of type %2 is not a %3")
                         .arg(textOf(route),
                              QString::fromUtf8(arg.has_value() ? arg.type().name() : "none"),
                              QString::fromUtf8(wanted)));
}

}  // namespace quenlo::app
