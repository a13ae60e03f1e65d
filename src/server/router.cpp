#include "server/router.h"

#include "server/server_error.h"

#include <QSet>

namespace quenlo::server {

namespace {

constexpr const char* kKnownMethods[] = {
    "ACL",
    "BASELINE-CONTROL",
    "BIND",
    "CHECKIN",
    "CHECKOUT",
    "CONNECT",
    "COPY",
    "DELETE",
    "GET",
    "HEAD",
    "LABEL",
    "LINK",
    "LOCK",
    "MERGE",
    "MKACTIVITY",
    "MKCALENDAR",
    "MKCOL",
    "MKREDIRECTREF",
    "MKWORKSPACE",
    "MOVE",
    "OPTIONS",
    "ORDERPATCH",
    "PATCH",
    "POST",
    "PRI",
    "PROPFIND",
    "PROPPATCH",
    "PUT",
    "REBIND",
    "REPORT",
    "SEARCH",
    "TRACE",
    "UNBIND",
    "UNCHECKOUT",
    "UNLINK",
    "UNLOCK",
    "UPDATE",
    "UPDATEREDIRECTREF",
    "VERSION-CONTROL",
};

// routeParserExpression: a literal run, then optionally a marker <name> or <name|expression>.
const JsRegExp& routeParserExpression() {
    thread_local const JsRegExp expression(QStringLiteral("([^<]*)(?:<([^>|]+)(?:\\|([^>]*))?>)?"));
    return expression;
}

QString escapeRegExp(const QString& literal) {
    QString out;
    out.reserve(literal.size() * 2);
    for (QChar c : literal) {
        if (QStringView(u"$()*+.?[\\]^{|}").contains(c)) out += u'\\';
        out += c;
    }
    return out;
}

QCoro::Task<ServerResponsePtr> callWithParams(ParamHandler handler, ServerRequestPtr request,
                                              QStringList params) {
    co_return co_await handler(std::move(request), std::move(params));
}

QCoro::Task<ServerResponsePtr> removeHeadBody(Handler inner, ServerRequestPtr request) {
    ServerResponsePtr response = co_await inner(std::move(request));
    if (!response) co_return response;
    // The GET body is never sent: let its stream go now instead of when the response dies.
    if (!response->body()->wasRead()) response->readBody()->cancel();
    // The length stays what GET would send; only the bytes are left out. A GET answer of unknown
    // length keeps an unknown length, so HEAD does not claim an empty body.
    const Body empty =
        response->contentLength() ? Body(QByteArray()) : Body(platform::chunksStream({}));
    ServerResponsePtr head = changeResponse(*response, {}, empty);
    if (response->completionCallback())
        head = withCompletion(*head, response->completionCallback());
    co_return head;
}

}  // namespace

const ServerResponsePtr& routeNotFound() {
    static const ServerResponsePtr response =
        ServerResponse::create(404, Body(MessageBody::repeatable("Route not found")));
    return response;
}

bool isHttpMethod(const QString& method) {
    static const QSet<QString> known = [] {
        QSet<QString> set;
        for (const char* m : kKnownMethods) set.insert(QString::fromLatin1(m));
        return set;
    }();
    return known.contains(method.toUpper());
}

Handler headBodyRemover(Handler inner) {
    return [inner](ServerRequestPtr request) { return removeHeadBody(inner, std::move(request)); };
}

RouteEntry::RouteEntry(QString method, const QString& pattern, RouteHandler handler,
                       HandlerWrapper wrapper)
    : m_method(std::move(method)), m_handler(std::move(handler)), m_wrapper(std::move(wrapper)) {
    if (!pattern.startsWith(u'/'))
        throw InvalidArgumentError(QStringLiteral("route"),
                                   QStringLiteral("expected route to start with a slash"), pattern);
    const JsRegExp& parser = routeParserExpression();
    QString expression;
    qsizetype pos = 0;
    while (pos <= pattern.size()) {
        const auto groups = parser.firstMatch(pattern, pos);
        const auto span = parser.lastSpan();
        if (!groups || !span) break;
        expression += escapeRegExp((*groups)[1].value_or(QString()));
        if (const auto& name = (*groups)[2]) {
            m_names << *name;
            const QString inner = (*groups)[3].value_or(QStringLiteral("[^/]+"));
            // A capturing marker expression would shift the groups that carry parameters.
            const JsRegExp probe(QStringLiteral("^(?:") + inner + QStringLiteral(")|.*$"));
            if (probe.groupCount() > 0)
                throw InvalidArgumentError(
                    QStringLiteral("route"),
                    QStringLiteral("expression for \"%1\" is capturing").arg(*name), pattern);
            expression += u'(' + inner + u')';
        }
        // An empty match moves on by one, as repeated matching does.
        pos = span->end == span->start ? span->end + 1 : span->end;
    }
    m_expression = std::make_shared<const JsRegExp>(u'^' + expression + u'$');
}

std::optional<QStringList> RouteEntry::match(const QString& path) const {
    const auto groups = m_expression->firstMatch(path);
    if (!groups) return std::nullopt;
    QStringList params;
    for (qsizetype i = 0; i < m_names.size(); ++i)
        params << (*groups)[size_t(i) + 1].value_or(QString());
    return params;
}

QCoro::Task<ServerResponsePtr> RouteEntry::invoke(ServerRequestPtr request,
                                                  const QStringList& params) const {
    base::ValueMap paramMap;
    for (qsizetype i = 0; i < m_names.size(); ++i) paramMap.insert(m_names[i], params[i]);
    ServerRequestPtr routed =
        changeRequest(*request, {{QString::fromLatin1(kRouterParamsKey), std::move(paramMap)}});
    Handler inner;
    if (const Handler* plain = std::get_if<Handler>(&m_handler)) {
        inner = *plain;
    } else {
        const ParamHandler& withParams = std::get<ParamHandler>(m_handler);
        if (m_names.isEmpty())
            inner = [withParams](ServerRequestPtr r) { return withParams(std::move(r), {}); };
        else
            inner = [withParams, params](ServerRequestPtr r) {
                return callWithParams(withParams, std::move(r), params);
            };
    }
    Handler wrapped = m_wrapper ? m_wrapper(std::move(inner)) : std::move(inner);
    return wrapped(std::move(routed));
}

Router::Router(Handler notFound) : m_state(std::make_shared<State>()) {
    m_state->notFound = notFound ? std::move(notFound)
                                 : Handler([](ServerRequestPtr) { return ready(routeNotFound()); });
}

void Router::addRoute(const QString& method, const QString& pattern, RouteHandler handler) {
    if (!isHttpMethod(method))
        throw InvalidArgumentError(QStringLiteral("verb"),
                                   QStringLiteral("expected a valid HTTP method"), method);
    const QString verb = method.toUpper();
    std::vector<std::shared_ptr<const RouteEntry>> added;
    if (verb == u"GET")
        added.push_back(std::make_shared<const RouteEntry>(QStringLiteral("HEAD"), pattern, handler,
                                                           headBodyRemover));
    added.push_back(std::make_shared<const RouteEntry>(verb, pattern, std::move(handler)));
    for (auto& entry : added) m_state->entries.push_back(std::move(entry));
    ++m_state->version;
}

QCoro::Task<ServerResponsePtr> Router::dispatch(ServerRequestPtr request) const {
    return dispatchOn(m_state, std::move(request));
}

Handler Router::handler() const {
    std::shared_ptr<const State> state = m_state;
    return [state](ServerRequestPtr request) { return dispatchOn(state, std::move(request)); };
}

QCoro::Task<ServerResponsePtr> Router::dispatchOn(std::shared_ptr<const State> state,
                                                  ServerRequestPtr request) {
    const QString path = u'/' + request->url().path;
    const QString method = request->method().toUpper();
    const quint64 version = state->version;
    for (size_t i = 0; i < state->entries.size(); ++i) {
        const std::shared_ptr<const RouteEntry> entry = state->entries[i];
        if (entry->method() != method && entry->method() != u"ALL") continue;
        const auto params = entry->match(path);
        if (!params) continue;
        ServerResponsePtr response = co_await entry->invoke(request, *params);
        if (state->version != version)
            throw ConcurrentModificationError(
                QStringLiteral("Concurrent modification during iteration of the route list."));
        if (response != routeNotFound()) co_return response;
    }
    co_return co_await state->notFound(std::move(request));
}

}  // namespace quenlo::server
