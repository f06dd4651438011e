#pragma once
// The debug files of a release, fetched by the crash window's worker right after the first report when they
// could name more of it: one archive among the release's files, downloaded by the engine (an interrupted
// fetch resumes) and unpacked into symbols/<version> of the data folder, where the dump analysis looks for
// them by build-id.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "crash/monitor/issue_search.hpp"
#include "crash/monitor/report.hpp"
#include "engine/request/options.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::crash {

inline constexpr std::string_view kSymbolPlatform = "linux-x64";
inline constexpr std::uint64_t kMaxSymbolArchive = 256ull << 20;
// What the archive may unpack to.
inline constexpr std::uint64_t kMaxSymbolBytes = 4ull << 30;

// Digits and dots, such as 1.0.1: nothing else may become a folder name or a part of an address.
bool is_release_version(std::string_view version);
std::string symbol_archive_name(std::string_view version);
// The address of the archive; the error text when it is not one.
std::expected<std::string, std::string> symbol_archive_address(const ProjectPlace& place,
                                                               std::string_view version);
// Whether a fetch may go to `place`: always, but in the off-screen test mode only to a loopback host.
bool symbol_fetch_may_reach(const ProjectPlace& place);

// Whether fetching could name more of the report: a dump whose analysis left at least one module unnamed,
// a release (not a build from source) and no debug files of that version yet.
bool symbols_worth_fetching(const CrashReport& report, const std::filesystem::path& data_folder);

// The report written again over the first, its dump read with the debug files fetched meanwhile.
CrashReport rewrite_report_with_symbols(const CrashReport& first, const std::filesystem::path& data_folder);

// Bytes received so far and the archive's size when the server told it.
using SymbolProgress = std::function<void(std::uint64_t done, std::optional<std::uint64_t> size)>;

// None on success, else the error text. Other versions' folders in symbols/ are removed after a download.
asio::awaitable<std::optional<std::string>> fetch_symbols(platform::Runtime& runtime,
                                                          engine::DownloadOptions options,
                                                          std::filesystem::path data_folder,
                                                          std::string version, ProjectPlace place,
                                                          SymbolProgress progress);
// The same on a runtime of its own, blocking the calling thread.
std::optional<std::string> fetch_symbols_now(const engine::DownloadOptions& options,
                                             const std::filesystem::path& data_folder,
                                             const std::string& version, const ProjectPlace& place,
                                             SymbolProgress progress = {});

}  // namespace kzo::crash
