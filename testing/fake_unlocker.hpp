/*
 * Plays back a fixed list of outcomes through the LinkUnlocker interface. Each unlock() records
 * its link, sends the prepared reports to the status and returns the outcome for its place in the
 * order of calls. Tests fill reports beforehand and read links() afterwards.
 */
#pragma once
// A link source for tests: it gives its outcomes in order (the last one repeats), makes its status
// reports on each call and records the links it was asked for.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/request/link_source.hpp"

namespace kzo::engine::test {

class FakeUnlocker final : public LinkUnlocker {
  public:
    explicit FakeUnlocker(std::vector<UnlockOutcome> outcomes, std::string service = "Fakebrid")
        : outcomes_(std::move(outcomes)), service_(std::move(service)) {}

    std::vector<std::pair<std::string, std::optional<float>>> reports;

    std::string debug_text() const override { return "fake link source"; }
    std::string service_name() const override { return service_; }
    asio::awaitable<UnlockOutcome> unlock(net::Url link, std::shared_ptr<UnlockStatus> status,
                                          platform::CancelToken) override {
        // The number of links recorded so far is this call's index, so it is read and raised under
        // one lock. The lock ends before the reports, which may then call links() without a
        // deadlock.
        std::size_t call = 0;
        {
            std::lock_guard lock(mutex_);
            call = links_.size();
            links_.push_back(link.serialize());
        }
        for (const auto& [text, fraction] : reports) status->report(text, fraction);
        // With two outcomes, calls 0, 1 and 2 give the first, the second and the second again.
        // With an empty list at() throws.
        co_return outcomes_.at(std::min(call, outcomes_.size() - 1));
    }
    CatalogueMessage unlocked_note(const UnlockedLink& link) const override {
        return {"{service} unlocked the link: {address}",
                {{"service", service_}, {"address", link.address.serialize()}}};
    }

    std::vector<std::string> links() const {
        std::lock_guard lock(mutex_);
        return links_;
    }

  private:
    std::vector<UnlockOutcome> outcomes_;
    std::string service_;
    mutable std::mutex mutex_;
    std::vector<std::string> links_;
};

inline UnlockedLink unlocked_at(const std::string& address, net::HeaderPairs headers = {}) {
    UnlockedLink link;
    // The address must be one that parses, as the result is used directly.
    link.address = *net::Url::parse(address);
    link.headers = std::move(headers);
    return link;
}

}  // namespace kzo::engine::test
