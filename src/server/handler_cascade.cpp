/*
 * Chains handlers so that a later one runs only when the response so far counts as not handled.
 * Each cascade links to a copy of the one it was added to, and the combined handler is built along
 * those links.
 */
#include "server/handler_cascade.h"

#include "server/server_error.h"

namespace quenlo::server {

namespace {

// Parameters are taken by value so that they live across the waits. A null response is returned
// without trying next.
QCoro::Task<ServerResponsePtr> tryInTurn(Handler earlier, Handler next,
                                         HandlerCascade::NotHandled notHandled,
                                         ServerRequestPtr request) {
    ServerResponsePtr response = co_await earlier(request);
    if (response && notHandled(*response)) co_return co_await next(std::move(request));
    co_return response;
}

}  // namespace

HandlerCascade::HandlerCascade(NotHandled notHandled)
    : m_notHandled(notHandled ? std::move(notHandled) : NotHandled([](const ServerResponse& r) {
          return r.statusCode() == 404 || r.statusCode() == 405;
      })) {}

HandlerCascade HandlerCascade::add(Handler handler) const {
    HandlerCascade next(m_notHandled);
    next.m_previous = std::make_shared<const HandlerCascade>(*this);
    next.m_handler = std::move(handler);
    return next;
}

Handler HandlerCascade::handler() const {
    if (!m_handler)
        throw InvalidStateError(
            QStringLiteral("Can't get a handler for a cascade with no inner handlers."));
    if (!m_previous || !m_previous->m_handler) return m_handler;
    // A, B, C nest as (A, B), C, so A's response is tested at both levels.
    return [earlier = m_previous->handler(), next = m_handler,
            test = m_notHandled](ServerRequestPtr request) {
        return tryInTurn(earlier, next, test, std::move(request));
    };
}

}  // namespace quenlo::server
