#include "tools/relay/helper_relay.hpp"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/relay/relay_server.hpp"

namespace kzo::tools {

namespace {

constexpr std::string_view kUserPrefix = "kzo";

// The networks the runs were handed, each once: a program sees a few (one per change of adapter or DNS).
// The relay's threads read it, so it is shared with them rather than with the owner.
struct Networks {
    std::mutex mutex;
    std::vector<NetworkSnapshot> known;

    // A login the relay never handed out goes nowhere rather than around the chosen adapter.
    NetworkSnapshot of_user(std::string_view user) {
        std::size_t index = 0;
        const bool numbered =
            user.starts_with(kUserPrefix) && user.size() > kUserPrefix.size() &&
            std::from_chars(user.data() + kUserPrefix.size(), user.data() + user.size(), index).ptr ==
                user.data() + user.size();
        std::lock_guard lock(mutex);
        if (numbered && index < known.size()) return known[index];
        return NetworkSnapshot{net::AdapterBinding::named("(unknown relay login)"), std::nullopt};
    }

    std::size_t index_of(const NetworkSnapshot& network) {
        std::lock_guard lock(mutex);
        auto found = std::find(known.begin(), known.end(), network);
        if (found == known.end()) found = known.insert(known.end(), network);
        return static_cast<std::size_t>(found - known.begin());
    }
};

}  // namespace

struct HelperRelay::State {
    std::mutex mutex;
    std::shared_ptr<Relay> relay;
    bool stopped = false;
    std::shared_ptr<Networks> networks = std::make_shared<Networks>();
};

HelperRelay::HelperRelay() : state_(std::make_shared<State>()) {}

HelperRelay::~HelperRelay() {
    stop();
}

platform::IoResult<std::string> HelperRelay::proxy_url(const NetworkSnapshot& network) {
    std::lock_guard lock(state_->mutex);
    if (state_->stopped)
        return std::unexpected(
            platform::IoError::make(platform::IoErrorKind::Other, "the program is closing"));
    if (!state_->relay) {
        auto started = Relay::start(
            [networks = state_->networks](std::string_view user) { return networks->of_user(user); });
        if (!started) return std::unexpected(std::move(started.error()));
        state_->relay = std::move(*started);
    }
    const std::size_t index = state_->networks->index_of(network);
    return state_->relay->proxy_url(std::string(kUserPrefix) + std::to_string(index));
}

void HelperRelay::close_connections() {
    std::shared_ptr<Relay> relay;
    {
        std::lock_guard lock(state_->mutex);
        relay = state_->relay;
    }
    if (relay) relay->close_connections();
}

void HelperRelay::stop() {
    std::shared_ptr<Relay> relay;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
        relay = std::move(state_->relay);
    }
    // Outside the lock: the relay's threads may be reading the networks as they are joined.
    if (relay) relay->close_connections();
    relay.reset();
}

}  // namespace kzo::tools
