#pragma once
// The paired phones in memory and in devices.json, behind the caller's lock. A file that exists but cannot
// be read, or holds no device list, is never overwritten: it is read again (at most every 10 s) when a
// request needs the list, and a save due while it still fails first moves it to devices.json.bad.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/devices_file.hpp"

namespace kzo::remote {

using model::Device;

// SHA-256 of the token bytes, 64 lower-case hex digits.
std::string hash_token(std::string_view token);
std::string to_hex(std::string_view bytes);

struct PairedDevices {
    std::vector<Device> devices;
    std::optional<std::filesystem::path> path;
    std::int64_t saved_at = 0;  // Unix seconds of the last save attempt
    // The file exists but could not be read: when it was last tried (steady time).
    std::optional<std::chrono::steady_clock::time_point> unreadable_since_try;
    std::function<std::int64_t()> unix_now;  // the wall clock in Unix seconds
};

// The store as the file gives it; `unix_now` also stamps `saved_at`.
PairedDevices read_paired_devices(std::optional<std::filesystem::path> path,
                                  std::function<std::int64_t()> unix_now);
// Reads an unreadable file again when 10 s have passed since the last try; the devices it holds come
// before any paired meanwhile.
void retry_unreadable(PairedDevices& store, std::chrono::steady_clock::time_point now);
// The pretty file text: `[]` for none.
std::string devices_text(const std::vector<Device>& devices);
void save_devices(PairedDevices& store);
// Removes every device with the id; saves when one went.
void forget_device(PairedDevices& store, std::string_view id);
// The id of the device whose hash matches the token's (the last of equals), stamping its `seen` and saving
// when the last save is more than 600 s old. Every device and byte is compared.
std::optional<std::string> match_token(PairedDevices& store, std::string_view token);

}  // namespace kzo::remote
