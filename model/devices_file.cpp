/*
 * Loads the paired phones by naming the file, reading it under a size cap and parsing it, with
 * each handled failure ending in an empty list instead of an error for the caller.
 */
#include "model/devices_file.hpp"

#include "ipc/data_folder.hpp"
#include "json/codec.hpp"
#include "json/reader.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::model {

namespace {
constexpr std::string_view kDevicesLogTarget = "kzo_app::remote";
}  // namespace

std::optional<std::filesystem::path> devices_file_path() {
    auto folder = ipc::data_folder();
    if (!folder) return std::nullopt;
    return *folder / "remote" / "devices.json";
}

std::expected<std::vector<Device>, json::Error> read_devices(std::string_view text) {
    return json::read_text<std::vector<Device>>(text);
}

std::vector<Device> load_devices_at_start(const std::optional<std::filesystem::path>& path) {
    if (!path) return {};
    auto bytes = platform::read_regular_file(*path, kMostDevicesFileBytes);
    if (!bytes) {
        // Just these two kinds leave a log line; other read errors, and text that doesn't parse
        // below, give the empty list silently.
        if (bytes.error().kind == platform::IoErrorKind::InvalidInput ||
            bytes.error().kind == platform::IoErrorKind::InvalidData)
            log::warn(kDevicesLogTarget, "remote: " + path->string() + " is not read (" + bytes.error().text +
                                             "); no phone is paired");
        return {};
    }
    auto devices = read_devices(*bytes);
    if (!devices) return {};
    return std::move(*devices);
}

}  // namespace kzo::model
