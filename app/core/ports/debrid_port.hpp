#pragma once
// The debrid accounts as the core calls on them: which account serves an address, its unlocker for a start,
// the transfers of remote downloads and their follow-up, and the service's own list. Called on the owning
// thread; none of them waits for a host list still on its way. The defaults are the program without debrid.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/net/addresses/url.hpp"
#include "engine/request/link_source.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// A debrid account the services matched to an address.
struct DebridAccountFound {
    std::uint64_t id = 0;  // the settings' account
    std::string service;   // "Real-Debrid", ... as the user sees it
    bool operator==(const DebridAccountFound&) const = default;
};

class DebridPort {
  public:
    virtual ~DebridPort() = default;

    // The account's unlocker for a start's address; null when no account serves it. Host lists still on
    // their way are awaited in the unlock.
    virtual std::shared_ptr<engine::LinkUnlocker> find_unlocker(const model::Settings& /*settings*/,
                                                                const net::Url& /*address*/) {
        return nullptr;
    }
    // The account that would serve the address by the host lists known now: its id in the settings and its
    // service's name; none when none would or debrid is off.
    virtual std::optional<DebridAccountFound> debrid_account_for(const model::Settings& /*settings*/,
                                                                 const net::Url& /*address*/) {
        return std::nullopt;
    }
    // The settings send torrents to a debrid account and one takes them, by the accounts known now.
    virtual bool torrents_go_to_debrid() { return false; }
    // Takes a plain link out of the service's list.
    virtual void remove_from_service_list(const std::string& /*url*/) {}
    // The run of a remote (debrid) download.
    virtual void start_debrid(std::uint64_t /*id*/, bool /*show*/) {}
    // Follow-up of a completed debrid download.
    virtual void debrid_completion(std::uint64_t /*id*/) {}
};

}  // namespace kzo::app
