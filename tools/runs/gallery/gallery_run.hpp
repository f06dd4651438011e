#pragma once
// One gallery download through gallery-dl, on a thread of its own. With gallery-dl 1.32.0 or later and the
// program's engine at hand it first has gallery-dl list the files ("JQVG <address>\t<path>" lines), fetches
// those not on disk over the program's own connections and limiter, then lets gallery-dl fetch what is
// still missing; older versions run the download alone. Paths gallery-dl names outside the destination are
// never fetched, counted, listed or marked.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/request/options.hpp"
#include "engine/task/network_options.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/helpers/helper_child.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/relay/helper_relay.hpp"
#include "tools/runs/cookie_file.hpp"
#include "tools/runs/gallery/gallery_state.hpp"
#include "tools/streams/stream_control.hpp"

namespace kzo::tools {

struct GalleryFeatures {
    bool no_input = false;           // 1.27.1: "--no-input"
    bool user_agent_option = false;  // 1.24.0: "--user-agent", else "-o user-agent=..."
    bool listing = false;            // 1.32.0: the listing and own-engine phases
    bool operator==(const GalleryFeatures&) const = default;
};

// "system" gives none; a version that does not read gives all (an unknown version counts as new).
GalleryFeatures gallery_dl_features(std::string_view version);

// The whole command of one run: extra, "--ignore-config", "--no-input" when the version takes it, the
// network arguments, "--" and the address; `relay` carries a bound adapter's connections.
std::expected<HelperCommand, ProcError> gallery_base_args(const Installed& program,
                                                          const std::vector<std::string>& extra,
                                                          std::string_view address,
                                                          const engine::NetworkOptions& network,
                                                          HelperRelay* relay);

// One file the listing run named.
struct GalleryEntry {
    std::string address;
    std::filesystem::path path;
    bool operator==(const GalleryEntry&) const = default;
};

// A listing line ("JQVG ", an http(s) address, a tab, a path to a file below `destination`); none for
// every other line.
std::optional<GalleryEntry> gallery_listing_line(std::string_view line,
                                                 const std::filesystem::path& destination);
// The part of `path` below `folder` when it is made of plain names only (no ".", "..", root); else none.
std::optional<std::filesystem::path> below_folder(const std::filesystem::path& folder,
                                                  const std::filesystem::path& path);

// The program's engine for the own-engine phase: its runtime must outlive the run.
struct GalleryEngine {
    platform::Runtime* runtime = nullptr;
    engine::DownloadOptions options;
};

using DownloadedMarker = std::function<void(const std::filesystem::path&)>;

inline constexpr std::string_view kGalleryListingTemplate = "prepare-after:JQVG {_url}\t{_path}";

// The parts the run's thread shares with its handle.
struct GalleryShared {
    GalleryState state;
    std::mutex helper_mutex;
    std::shared_ptr<HelperChild> helper;  // the running gallery-dl, or empty
    std::shared_ptr<StreamControl> control;
    std::atomic<bool> download_started{false};
    std::atomic<bool> ended{false};  // the thread let go of everything
};

// The handle of one run; dropping it stops the run.
class GalleryRun {
  public:
    // `thread` runs the program; the run stops it and joins it as it goes.
    explicit GalleryRun(std::shared_ptr<GalleryShared> shared, std::thread thread = {})
        : shared_(std::move(shared)), thread_(std::move(thread)) {}
    GalleryRun(GalleryRun&&) noexcept = default;
    GalleryRun& operator=(GalleryRun&& other) noexcept;
    GalleryRun(const GalleryRun&) = delete;
    GalleryRun& operator=(const GalleryRun&) = delete;
    ~GalleryRun();

    GalleryShared& shared() const { return *shared_; }

  private:
    void end();
    std::shared_ptr<GalleryShared> shared_;
    std::thread thread_;
};

struct GalleryStart {
    Installed program;  // gallery-dl: its version text and path
    std::string address;
    std::filesystem::path destination;
    std::optional<std::uint64_t> limit;  // the first n files
    std::optional<std::uint64_t> rate;   // bytes per second
    BrowserData request;
    engine::NetworkOptions network;      // the caller's connection choices at the start: proxy, adapter, DNS
    std::shared_ptr<HelperRelay> relay;  // the wiring's, for a bound adapter
    std::optional<GalleryEngine> engine;
    DownloadedMarker marker;
};

// The arguments the two runs get (before the base command's), worked out as the start does; for tests.
struct GalleryArgs {
    std::vector<std::string> download;
    std::vector<std::string> listing;
    std::string user_agent;
};
GalleryArgs gallery_run_args(const GalleryFeatures& features, const std::filesystem::path& destination,
                             std::optional<std::uint64_t> limit, std::optional<std::uint64_t> rate,
                             const std::vector<std::string>& request_args);

std::expected<GalleryRun, ProcError> start_gallery_download(GalleryStart start);
// Running becomes Stopped; the own engine's transfer is cancelled and gallery-dl ended with what it started.
void stop_gallery_run(const GalleryRun& run);
// A copy of the record; a stop whose own-engine transfer still winds down shows Running at speed 0.
VideoProgress gallery_run_snapshot(const GalleryRun& run);
// The thread has ended and let go of its marks and cookie file.
bool gallery_run_ended(const GalleryRun& run);

}  // namespace kzo::tools
