/*
 * Keeps the paired devices in a PairedDevices, finds the one a token belongs to and writes the
 * whole list back on a save. Devices hold a hash, so match_token hashes the token it gets and
 * compares the digests. `unreadable_since_try` ties the functions together: while it is set, the
 * list in memory lacks what the file holds, and retry_unreadable or save_devices must settle that
 * before the file may be replaced.
 */
#include "remote/devices.hpp"

#include <openssl/evp.h>

#include <array>
#include <system_error>

#include "json/codec.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::remote {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_remote";
// With `saved_at` at 1000, a match at 1600 changes `seen` in memory only, one at 1601 also saves.
constexpr std::int64_t kSeenSaveAfter = 600;
constexpr auto kRetryEvery = std::chrono::seconds(10);

// Missing and Read both let the store go on normally; only Unreadable starts the retries and
// protects the file.
enum class FileRead { Missing, Read, Unreadable };

FileRead read_file_into(const fs::path& path, std::vector<Device>& out) {
    std::error_code ec;
    // Looks at the name itself, so a link whose target is gone does not count as missing.
    if (!fs::exists(fs::symlink_status(path, ec))) return FileRead::Missing;
    // A pipe, a device or a file past the limit is refused at once, as a damaged file is.
    auto bytes = platform::read_regular_file(path, model::kMostDevicesFileBytes);
    if (!bytes) return FileRead::Unreadable;
    // A blank file is an empty list, not a damaged one.
    if (bytes->find_first_not_of(" \t\r\n") == std::string::npos) return FileRead::Read;
    auto devices = model::read_devices(*bytes);
    if (!devices) return FileRead::Unreadable;
    out = std::move(*devices);
    return FileRead::Read;
}

}  // namespace

std::string to_hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, so that bytes from 0x80 up do not give a negative index.
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string hash_token(std::string_view token) {
    std::array<unsigned char, 32> digest{};
    unsigned int size = 0;
    EVP_Digest(token.data(), token.size(), digest.data(), &size, EVP_sha256(), nullptr);
    return to_hex(std::string_view(reinterpret_cast<const char*>(digest.data()), size));
}

PairedDevices read_paired_devices(std::optional<fs::path> path, std::function<std::int64_t()> unix_now) {
    PairedDevices store;
    store.path = std::move(path);
    store.unix_now = std::move(unix_now);
    // Loading counts as a save, so the first match does not write the file at once.
    store.saved_at = store.unix_now();
    // Quietly: no phone is paired until it reads, and the file stays as it is until then.
    if (store.path && read_file_into(*store.path, store.devices) == FileRead::Unreadable)
        store.unreadable_since_try = std::chrono::steady_clock::now();
    return store;
}

void retry_unreadable(PairedDevices& store, std::chrono::steady_clock::time_point now) {
    if (!store.unreadable_since_try || !store.path || now - *store.unreadable_since_try < kRetryEvery) return;
    std::vector<Device> read;
    const FileRead outcome = read_file_into(*store.path, read);
    if (outcome == FileRead::Unreadable) {
        store.unreadable_since_try = now;
        return;
    }
    // Reached for a missing file too: there is nothing left to protect, so saves may go on.
    store.unreadable_since_try.reset();
    read.insert(read.end(), store.devices.begin(), store.devices.end());
    store.devices = std::move(read);
}

std::string devices_text(const std::vector<Device>& devices) {
    if (devices.empty()) return "[]";
    auto text = json::write_text(devices, json::WriteOptions{.pretty = true});
    return text ? *text : "[]";
}

void save_devices(PairedDevices& store) {
    // Stamped before the attempt, so a failing save is not repeated by each match that follows.
    store.saved_at = store.unix_now();
    if (!store.path) return;
    std::error_code ec;
    if (store.unreadable_since_try) {
        // Passes a time exactly one interval after the last try, so the file gets a last read now,
        // without the wait, before it is moved aside.
        retry_unreadable(store, *store.unreadable_since_try + kRetryEvery);
        if (store.unreadable_since_try) {
            // Kept for the user, out of the way of the list that is saved now.
            fs::rename(*store.path, fs::path(store.path->string() + ".bad"), ec);
            // The mark stays set, so the file is not overwritten and the next save tries again.
            if (ec) {
                log::warn(kLogTarget,
                          "remote control: the paired devices could not be saved: " + ec.message());
                return;
            }
            store.unreadable_since_try.reset();
        }
    }
    (void)platform::create_private_folder(store.path->parent_path());
    // A link at the name is replaced by the save, never followed: only a file of its own is made private.
    if (fs::is_regular_file(fs::symlink_status(*store.path, ec)))
        fs::permissions(*store.path, fs::perms::owner_read | fs::perms::owner_write, ec);
    if (auto saved = safesave::save_file(*store.path, devices_text(store.devices)); !saved)
        log::warn(kLogTarget, "remote control: the paired devices could not be saved: " + saved.error().text);
}

void forget_device(PairedDevices& store, std::string_view id) {
    const auto before = store.devices.size();
    std::erase_if(store.devices, [&](const Device& d) { return d.id == id; });
    // An unknown id causes no write.
    if (store.devices.size() != before) save_devices(store);
}

std::optional<std::string> match_token(PairedDevices& store, std::string_view token) {
    // Has to come before the search, as it may replace the vector that `match` points into.
    retry_unreadable(store, std::chrono::steady_clock::now());
    const std::string digest = hash_token(token);
    Device* match = nullptr;
    for (Device& device : store.devices) {
        // The loop below indexes by the digest's length, so a hash of another length must be
        // skipped.
        if (device.hash.size() != digest.size()) continue;
        unsigned char difference = 0;
        for (std::size_t i = 0; i < digest.size(); ++i)
            difference |= static_cast<unsigned char>(device.hash[i] ^ digest[i]);
        // Zero only when all characters were equal. The search goes on after a hit, so the time
        // taken does not tell where a hash differed.
        if (difference == 0) match = &device;
    }
    if (!match) return std::nullopt;
    match->seen = store.unix_now();
    // Copied before the save, which may read the file again and replace the vector, leaving
    // `match` dangling.
    std::string id = match->id;
    if (match->seen - store.saved_at >= kSeenSaveAfter + 1) save_devices(store);
    return id;
}

}  // namespace kzo::remote
