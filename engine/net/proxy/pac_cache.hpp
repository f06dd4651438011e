#pragma once
// Proxy-script answers by (script, address), and the lookup that fills them. Entries expire, since a
// script may look at the time of day or the network; a network change clears them all.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/net/proxy/pac_answer.hpp"
#include "engine/net/proxy/pac_run.hpp"

namespace kzo::net {

inline constexpr std::chrono::seconds kPacAnswerLifetime{300};
inline constexpr std::size_t kPacCacheSize = 4096;

class PacCache {
  public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    explicit PacCache(std::chrono::steady_clock::duration lifetime = kPacAnswerLifetime, Now now = {});

    std::optional<std::vector<PacChoice>> find(std::string_view script, std::string_view address);
    // Empties the table first when it is full.
    void store(std::string_view script, std::string_view address, std::vector<PacChoice> choices);
    void clear();
    std::size_t size();

  private:
    struct Entry {
        std::vector<PacChoice> choices;
        std::chrono::steady_clock::time_point stored;
    };
    using Key = std::pair<std::uint64_t, std::string>;
    std::chrono::steady_clock::time_point now() const;

    std::mutex mutex_;
    std::chrono::steady_clock::duration lifetime_;
    Now now_;
    std::map<Key, Entry, std::less<>> entries_;
};

// What the script receives for an address: an https address is cut to scheme, host and port (its path,
// query and fragment are the user's business), others are passed whole; and the host in lower case.
struct PacQuestion {
    std::string address;
    std::string host;
};
PacQuestion pac_question(std::string_view address);

// The script's choices for the address, from the cache or from a run. Nothing is cached on failure.
std::expected<std::vector<PacChoice>, PacError> pac_find_proxy(
    const std::shared_ptr<const std::string>& script, std::string_view address, const PacRunOptions& options,
    PacCache& cache);

}  // namespace kzo::net
