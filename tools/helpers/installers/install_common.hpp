#pragma once
// What the installers share: the fail-closed key checks, the download path of a release file, reading a
// downloaded file back and checking it again in memory, and free version-folder names.

#include <asio/awaitable.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/helpers/helper_fetch.hpp"
#include "tools/helpers/installers/installers.hpp"

namespace kzo::tools::detail {

// A check by the keys given; with none it verifies nothing.
KeyCheck key_check(std::vector<std::string> keys);

// <folder>/<stem>-<first 8 digest bytes in hex><suffix>
std::filesystem::path download_path(const std::filesystem::path& folder, std::string_view stem,
                                    const Digest& digest, std::string_view suffix);

// Downloads, reads back whole and deletes the file, and checks the bytes against the digest.
asio::awaitable<std::expected<std::string, InstallError>> download_verified(const InstallContext& context,
                                                                            Digest digest,
                                                                            std::string address,
                                                                            std::filesystem::path path);

// Up to date, or left alone: the AlreadyCurrent result, else none.
std::optional<InstallResult> already_current(const std::optional<Installed>& own, const std::string& version,
                                             const InstallContext& context);

// What a placed helper file records as its origin: `address` when the install's options mark files, else
// none.
std::optional<std::string_view> file_origin(const InstallContext& context, std::string_view address);

std::expected<InstallResult, InstallError> placed_result(const std::filesystem::path& folder,
                                                         const Installed& record, const std::string& latest);

}  // namespace kzo::tools::detail
