#pragma once
// The network side of helper installs: the download options of every request here, small whole-file
// fetches (release answers, lists, signatures; at most 8 MiB), signed checksum lists, and release files
// through the download engine with resume and a SHA-256 check. Everything runs on the runtime.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/addresses/url.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/request/options.hpp"
#include "tools/helpers/checksums.hpp"
#include "tools/helpers/install_error.hpp"

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform
namespace kzo::engine {
class DownloadClient;
}  // namespace kzo::engine

namespace kzo::tools {

inline constexpr std::string_view kToolsUserAgent = "KivoDownloadManager/1.0.1";
inline constexpr std::size_t kMostFetchBytes = 8 * 1024 * 1024;
inline constexpr int kMostRedirects = 5;

// The bytes written and the total (0 while unknown) of a helper download, read by other threads.
struct HelperProgress {
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> total{0};
};

// The engine's defaults with the tools' agent, over which callers lay their connection settings.
engine::DownloadOptions tools_download_options();

using Client = std::shared_ptr<engine::DownloadClient>;
std::expected<Client, InstallError> helper_client(asio::any_io_executor executor,
                                                  const engine::DownloadOptions& options,
                                                  std::string_view address);

// One request, no redirect followed: the status, headers and (up to 8 MiB of) body.
struct Answer {
    std::uint16_t status = 0;
    net::HeaderPairs headers;
    std::string body;
};
asio::awaitable<std::expected<Answer, InstallError>> fetch_once(engine::DownloadClient& client,
                                                                net::Url address,
                                                                net::HeaderPairs extra = {});

// The whole body of a GET, following at most five redirects; a non-success status is Http.
asio::awaitable<std::expected<std::string, InstallError>> fetch_bytes(engine::DownloadClient& client,
                                                                      std::string address);

using KeyCheck = std::function<bool(std::string_view data, std::string_view signature)>;
asio::awaitable<std::expected<std::string, InstallError>> fetch_signed_list(engine::DownloadClient& client,
                                                                            std::string list_address,
                                                                            std::string signature_address,
                                                                            KeyCheck check);

// Downloads to `path` (resuming a download of the same address left there), then checks its SHA-256. A
// mismatch deletes the file, its part file and its side file, and is BadChecksum.
asio::awaitable<std::expected<void, InstallError>> download_release_file(platform::Runtime& runtime,
                                                                         Digest digest, std::string address,
                                                                         std::filesystem::path path,
                                                                         HelperProgress* progress,
                                                                         engine::DownloadOptions options);

}  // namespace kzo::tools
