#pragma once
// The remote control's paired phones as "remote/devices.json" keeps them; read once at start. A phone is
// known by the SHA-256 of its token; the token itself is never stored.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"
#include "json/record.hpp"

namespace kzo::model {

struct Device {
    std::string id;
    std::string name;
    std::int64_t added = 0;  // Unix seconds
    std::int64_t seen = 0;   // Unix seconds of its last accepted request
    std::string hash;        // SHA-256 of its token, lower-case hex
    bool operator==(const Device&) const = default;
};

// <data folder>/remote/devices.json; none without a data folder.
std::optional<std::filesystem::path> devices_file_path();

// The whole array; every device needs all five members. One bad device spoils the whole file.
std::expected<std::vector<Device>, json::Error> read_devices(std::string_view text);
// The most "remote/devices.json" may hold: thousands of phones.
inline constexpr std::uint64_t kMostDevicesFileBytes = std::uint64_t{1} << 20;

// The devices at start: none when the file is missing, unreadable or not a list of devices. The file is
// left as it is; only a file that is not a regular file or is too large is logged.
std::vector<Device> load_devices_at_start(const std::optional<std::filesystem::path>& path);

}  // namespace kzo::model

namespace kzo::json {

template <>
struct Record<model::Device> {
    static constexpr std::string_view name = "Device";
    static constexpr auto fields = std::to_array<Field<model::Device>>({
        field<&model::Device::id>("id").required(),
        field<&model::Device::name>("name").required(),
        field<&model::Device::added>("added").required(),
        field<&model::Device::seen>("seen").required(),
        field<&model::Device::hash>("hash").required(),
    });
};

}  // namespace kzo::json
