/*
 * Passes four debrid calls to the lambdas in `on`, looked up at each call, so a test can change
 * them midway. The two lookups by address fall back to DebridPort's versions, while the removal
 * and the start simply return when unset.
 */
#pragma once
// The debrid port with the calls a test sets: a call left empty does what the port's default does.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/ports/debrid_port.hpp"

namespace kzo::app::testing {

class FakeDebridPort final : public DebridPort {
  public:
    struct Calls {
        std::function<std::shared_ptr<engine::LinkUnlocker>(const model::Settings&, const net::Url&)>
            find_unlocker;
        std::function<std::optional<DebridAccountFound>(const model::Settings&, const net::Url&)>
            debrid_account_for;
        std::function<void(const std::string& url)> remove_from_service_list;
        std::function<void(std::uint64_t id, bool show)> start_debrid;
    };
    Calls on;

    std::shared_ptr<engine::LinkUnlocker> find_unlocker(const model::Settings& settings,
                                                        const net::Url& address) override {
        // The class name in front is needed: a plain find_unlocker would be dispatched back to
        // this override without end.
        return on.find_unlocker ? on.find_unlocker(settings, address)
                                : DebridPort::find_unlocker(settings, address);
    }
    std::optional<DebridAccountFound> debrid_account_for(const model::Settings& settings,
                                                         const net::Url& address) override {
        return on.debrid_account_for ? on.debrid_account_for(settings, address)
                                     : DebridPort::debrid_account_for(settings, address);
    }
    void remove_from_service_list(const std::string& url) override {
        // Unset, the address is dropped and no service is asked.
        if (on.remove_from_service_list) on.remove_from_service_list(url);
    }
    void start_debrid(std::uint64_t id, bool show) override {
        // Unset, no run begins for the item, so a test that needs one must begin it in the lambda.
        if (on.start_debrid) on.start_debrid(id, show);
    }
};

}  // namespace kzo::app::testing
