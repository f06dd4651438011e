/*
 * Answers which proxies a script picks for an address, running the script only when no fresh
 * answer is stored. The address is first reduced to what the script may see, and that reduced form
 * is also the cache key, so https addresses with the same host and port share one entry. One mutex
 * guards the table; it is not held while a script runs, so two callers can miss and run the same
 * script, and the later store replaces the earlier.
 */
#include "engine/net/proxy/pac_cache.hpp"

#include "engine/net/proxy/proxy_address.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::net {
namespace {

// FNV-1a: the table lives only in memory, any stable 64-bit hash of the text serves.
std::uint64_t text_hash(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash ^ text.size();
}

}  // namespace

PacCache::PacCache(std::chrono::steady_clock::duration lifetime, Now now)
    : lifetime_(lifetime), now_(std::move(now)) {}

std::chrono::steady_clock::time_point PacCache::now() const {
    return now_ ? now_() : std::chrono::steady_clock::now();
}

std::optional<std::vector<PacChoice>> PacCache::find(std::string_view script, std::string_view address) {
    // The clock is read before locking, so a supplied clock function never runs under the mutex.
    const auto at = now();
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(Key{text_hash(script), std::string(address)});
    if (found == entries_.end()) return std::nullopt;
    // An entry is stale from exactly its lifetime on: with 300 seconds, one stored at 0 still
    // serves at 299 and is erased at 300.
    if (at - found->second.stored >= lifetime_) {
        entries_.erase(found);
        return std::nullopt;
    }
    return found->second.choices;
}

void PacCache::store(std::string_view script, std::string_view address, std::vector<PacChoice> choices) {
    const auto at = now();
    std::lock_guard lock(mutex_);
    // The size is tested before the key, so at 4096 entries even replacing a present key empties
    // the table. This bounds memory without tracking the age or use of entries.
    if (entries_.size() >= kPacCacheSize) entries_.clear();
    entries_.insert_or_assign(Key{text_hash(script), std::string(address)}, Entry{std::move(choices), at});
}

void PacCache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::size_t PacCache::size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

PacQuestion pac_question(std::string_view address) {
    const auto parsed = read_request_address(address);
    // An address that cannot be parsed still goes to the script, unchanged and with an empty host.
    if (!parsed) return PacQuestion{std::string(address), {}};
    PacQuestion out;
    out.host = parsed->host;
    if (parsed->scheme == "https") {
        const bool v6 = parsed->host.find(':') != std::string::npos;
        out.address = "https://" + (v6 ? "[" + parsed->host + "]" : parsed->host);
        if (parsed->port) out.address += ":" + std::to_string(*parsed->port);
        out.address += "/";
    } else {
        out.address = std::string(address);
    }
    return out;
}

std::expected<std::vector<PacChoice>, PacError> pac_find_proxy(
    const std::shared_ptr<const std::string>& script, std::string_view address, const PacRunOptions& options,
    PacCache& cache) {
    static const std::string kEmpty;
    // A null script is treated as empty text. The static string gives the reference something that
    // outlives the call.
    const std::string& text = script ? *script : kEmpty;
    const auto question = pac_question(address);
    if (auto hit = cache.find(text, question.address)) return std::move(*hit);
    auto answer = run_pac_script(text, question.address, question.host, options);
    if (!answer) {
        log::warn("kzo_net::pac", "proxy script failed: " + answer.error().message);
        return std::unexpected(std::move(answer.error()));
    }
    auto choices = read_pac_answer(*answer);
    cache.store(text, question.address, choices);
    return choices;
}

}  // namespace kzo::net
