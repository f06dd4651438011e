/*
 * Opens a request, reads its body up to a limit and returns both, blocking the calling thread
 * meanwhile. A failure while opening or reading ends up in the same field.
 */
#pragma once
// One exchange run to its end on a runtime of its own, for tests that look at a whole answer.

#include <gtest/gtest.h>

#include <expected>
#include <string>

#include "engine/net/http/transport.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::net::test {

struct Got {
    std::expected<TransportAnswer, TransportError> answer;
    std::string body;
};

inline Got fetch(TransportRequest request, std::size_t limit = 1 << 24) {
    platform::RuntimeOptions options;
    options.threads = 0;
    platform::Runtime rt(options);
    Transport transport(rt.executor());
    // Inputs are parameters, not captures: the closure is gone after this statement, but the
    // coroutine's frame keeps its parameters.
    auto task = [](Transport& t, TransportRequest r, std::size_t most) -> asio::awaitable<Got> {
        auto exchange = co_await t.open(std::move(r));
        if (!exchange) co_return Got{std::unexpected(exchange.error()), {}};
        auto body = co_await (*exchange)->read_all(most);
        if (!body) co_return Got{std::unexpected(body.error()), {}};
        co_return Got{(*exchange)->answer(), std::move(*body)};
    }(transport, std::move(request), limit);
    auto outcome = rt.run_on_this_thread(std::move(task));
    if (!outcome) {
        // An escaped exception fails the test here; the Cancelled below only fills the result.
        ADD_FAILURE() << platform::describe_exception(outcome.error());
        return Got{std::unexpected(TransportError(fail::Cancelled{})), {}};
    }
    return std::move(*outcome);
}

}  // namespace kzo::net::test
