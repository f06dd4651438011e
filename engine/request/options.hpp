#pragma once
// What one download is asked to fetch and how.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/addresses/url.hpp"
#include "engine/net/dns/server_memory.hpp"
#include "engine/net/http/connection_settings.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/plan/planner.hpp"
#include "model/hash.hpp"

namespace kzo::engine {

class LinkUnlocker;
class SiteHandler;
class SpeedLimiter;

enum class DestKind : std::uint8_t {
    Folder = 0,     // dest is a folder; the transfer names the file
    File = 1,       // dest is the file's own path
    Restarted = 2,  // dest is the file's path of a download started over: never renamed, never resumed
};

struct Target {
    net::HeaderPairs headers;  // extra request headers
    DestKind kind = DestKind::File;
    std::filesystem::path dest;
    net::Url url;
};

struct SpeedLimit {
    bool on = false;
    std::uint64_t bytes_per_sec = 0;
    // None when off or 0.
    std::optional<std::uint64_t> rate() const {
        return on && bytes_per_sec > 0 ? std::optional<std::uint64_t>(bytes_per_sec) : std::nullopt;
    }
    bool operator==(const SpeedLimit&) const = default;
};

struct FinishContext {
    std::string address;
    std::optional<std::string> referer;
};

// The per-request extras of a hand-off from a browser or a stream.
struct RequestExtras {
    std::optional<std::string> final_url;
    std::optional<std::string> page_url;
    std::optional<std::string> mime;
    std::optional<std::string> part_text;
    std::optional<std::string> referer;
    std::optional<std::uint64_t> browser_size;
    std::optional<std::string> body;  // with it the first request is a POST
    std::function<void(const std::filesystem::path&)> file_hook;
};

// How often a run asks its link source again for an address that stopped working.
struct ReunlockLimits {
    std::uint32_t count = 3;               // per run
    std::chrono::milliseconds gap{10000};  // between two unlocks; tests shorten it
    bool operator==(const ReunlockLimits&) const = default;
};

struct PathTables;

struct DownloadOptions {
    SpeedLimit speed_limit;
    std::uint32_t connections = 8;
    std::uint64_t min_split = 12288;
    std::optional<std::uint64_t> chunk_size;
    std::string user_agent;  // empty: the default agent
    bool default_agent = true;
    std::optional<std::string> custom_user_agent;
    std::array<std::optional<std::string>, 2> fallback_agents;
    bool browser_like = false;
    net::ConnectionSettings connection;
    std::shared_ptr<net::CookieJar> cookie_jar;
    std::uint32_t retry_limit = 5;
    std::chrono::milliseconds retry_delay{1000};
    std::optional<model::Hash> checksum;
    std::shared_ptr<LinkUnlocker>
        unlocker;  // the link source (engine/request/link_source.hpp); none: the link itself
    ReunlockLimits reunlock;
    std::shared_ptr<SpeedLimiter> limiter;  // the application's shared limiter, drawn after the own one
    std::shared_ptr<FinishContext> finish_context;
    // The program's path tables, shared with its deletes and moves (engine/paths/path_tables.hpp); none:
    // the download runs alone (a tool's fetch, a console run) and claims in tables of its own.
    std::shared_ptr<PathTables> paths;
    bool ignore_mtime = false;
    bool set_creation_date = false;
    bool ftp_passive = true;
    bool replace_mark = false;
    bool name_mark = false;
    // The finished file records where it came from (engine/part/origin_mark.hpp); taken at the start, so a
    // later change of the setting leaves a running download as it began.
    bool mark_origin = true;
    // The folders the download may write into, links resolved before each write (an assistant's: the
    // download folders); none: any folder.
    std::optional<std::vector<std::filesystem::path>> write_roots;
    RequestExtras extras;
    // The file-host handlers link resolution consults, in order.
    std::vector<std::shared_ptr<const SiteHandler>> site_handlers;
    PlannerTuning tuning;  // tests shorten the planner's periods
    // How often the resume state is saved while data moves (a slow disk stretches it to 10 s).
    std::chrono::milliseconds checkpoint_every{2000};

    // The agent requests carry: the custom one, else the set one, else the default.
    std::string effective_user_agent() const;
};

// Sets the agent the user chose: no longer the default, and no fallback agents.
void set_user_agent(DownloadOptions& options, std::string text);
// The connection layer's default agent with the two fallback identities behind it.
void use_default_agent(DownloadOptions& options);
void set_avoided_family(DownloadOptions& options, std::string_view host, net::IpFamily family);
void clear_request_extras(DownloadOptions& options);

}  // namespace kzo::engine
