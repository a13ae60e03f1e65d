#pragma once

#include "server/handler.h"

#include <memory>

namespace quenlo::server {

// Handlers tried in the order they were added until one gives a response that is not "not
// handled" (by default: status 404 or 405); the last handler's response stands whatever its
// status. Immutable: adding yields a new cascade.
class HandlerCascade {
public:
    using NotHandled = std::function<bool(const ServerResponse&)>;

    explicit HandlerCascade(NotHandled notHandled = {});

    HandlerCascade add(Handler handler) const;
    // The combined handler; throws InvalidStateError for a cascade with no handlers.
    Handler handler() const;

private:
    NotHandled m_notHandled;
    std::shared_ptr<const HandlerCascade> m_previous;
    Handler m_handler;
};

}  // namespace quenlo::server
