#pragma once

#include "server/server_message.h"

#include <QCoroTask>

#include <functional>

namespace quenlo::server {

// A handler answers a request with a response, at once or after waits. A null response is a
// handler fault (answered 500); an exception thrown at once or from the task is answered 500 too.
// Handlers run on the script host worker's event loop.
//
// Handlers are often lambdas: the lambda itself must not be the coroutine when it captures, since
// its captures can die while the task waits. Let the lambda pass its captures by value to a
// coroutine function instead.
using Handler = std::function<QCoro::Task<ServerResponsePtr>(ServerRequestPtr)>;

// A handler for a response that is ready at once.
inline QCoro::Task<ServerResponsePtr> ready(ServerResponsePtr response) {
    co_return response;
}

}  // namespace quenlo::server
