#pragma once

#include "server/handler.h"
#include "server/js_regexp.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quenlo::server {

// The context key of a routed request's path parameters (name -> matched text, still encoded).
inline constexpr char kRouterParamsKey[] = "server_router/params";

// A handler that also takes the texts of the route's path parameters, in pattern order.
using ParamHandler = std::function<QCoro::Task<ServerResponsePtr>(ServerRequestPtr, QStringList)>;
using RouteHandler = std::variant<Handler, ParamHandler>;
// Turns a handler into another one (HEAD twins of GET routes strip the body).
using HandlerWrapper = std::function<Handler(Handler)>;

// The shared 404 "Route not found" answer (content-length 15, no content-type). Its body can be
// read any number of times. A handler answers it to pass a request on to later routes.
const ServerResponsePtr& routeNotFound();

// Whether the upper-cased method is one of the known HTTP methods ("ALL" is not).
bool isHttpMethod(const QString& method);

// The wrapper of automatic HEAD routes: the GET answer's status and headers (its content-length
// kept, or none when GET has none), no body. The GET body is released unread and its completion
// callback carried over.
Handler headBodyRemover(Handler inner);

// One route: method, compiled path pattern, handler, wrapper. The pattern language: literal text
// and markers "<name>" (one or more characters up to the next "/") or "<name|expr>" with a
// JavaScript regular expression that must not capture; the whole path must match.
class RouteEntry {
public:
    // Throws InvalidArgumentError "route" for a pattern that does not start with "/" or a
    // capturing marker expression, FormatError for an invalid one.
    RouteEntry(QString method, const QString& pattern, RouteHandler handler,
               HandlerWrapper wrapper = {});

    const QString& method() const { return m_method; }
    const QStringList& parameterNames() const { return m_names; }

    // The parameter texts in order, or none when the path does not match.
    std::optional<QStringList> match(const QString& path) const;
    // Calls the handler (through the wrapper) with the request, its context extended by the
    // parameter map.
    QCoro::Task<ServerResponsePtr> invoke(ServerRequestPtr request,
                                          const QStringList& params) const;

private:
    QString m_method;
    RouteHandler m_handler;
    HandlerWrapper m_wrapper;
    std::shared_ptr<const JsRegExp> m_expression;
    QStringList m_names;
};

// Routes requests by method and path pattern, in registration order; itself a handler. Fill it
// before serving: a change while a dispatch is under way fails that dispatch with a
// ConcurrentModificationError. Script host thread only. Copies share one route list.
class Router {
public:
    explicit Router(Handler notFound = {});

    // Throws InvalidArgumentError "verb" for an unknown method, and what RouteEntry throws. A GET
    // route gets a HEAD twin just before it.
    void addRoute(const QString& method, const QString& pattern, RouteHandler handler);
    void addGetRoute(const QString& pattern, RouteHandler handler) {
        addRoute(QStringLiteral("GET"), pattern, std::move(handler));
    }

    // routerDispatch.
    QCoro::Task<ServerResponsePtr> dispatch(ServerRequestPtr request) const;
    // The router as a handler; it keeps the route list alive.
    Handler handler() const;

private:
    struct State {
        std::vector<std::shared_ptr<const RouteEntry>> entries;
        Handler notFound;
        quint64 version = 0;
    };
    static QCoro::Task<ServerResponsePtr> dispatchOn(std::shared_ptr<const State> state,
                                                     ServerRequestPtr request);
    std::shared_ptr<State> m_state;
};

}  // namespace quenlo::server
