#include "nmhost/loop.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "ipc/browser_integration.hpp"
#include "ipc/data_folder.hpp"
#include "nmhost/answer.hpp"
#include "nmhost/capture_rules.hpp"
#include "nmhost/host_log.hpp"
#include "nmhost/message.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::nmhost {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSeenTextLimit = 200;

enum class Fill { Full, EndAtStart, EndInside, Failed };

// Reads exactly `size` bytes; how far it got when the input ended.
Fill read_exact(int fd, char* out, std::size_t size, std::string& failure) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = std::strerror(errno);
            return Fill::Failed;
        }
        if (n == 0) return got == 0 ? Fill::EndAtStart : Fill::EndInside;
        got += static_cast<std::size_t>(n);
    }
    return Fill::Full;
}

// Skips a body too large to hold, never more than 8 KiB in memory.
std::expected<void, std::string> skip_bytes(int fd, std::uint64_t count) {
    std::array<char, 8192> piece;
    while (count > 0) {
        ssize_t n = ::read(fd, piece.data(), std::min<std::uint64_t>(count, piece.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        if (n == 0) return {};
        count -= static_cast<std::uint64_t>(n);
    }
    return {};
}

std::expected<void, std::string> write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

HostAnswer answer_body(std::string_view body, const LoopParts& parts) {
    auto message = read_message(body);
    if (!message) return refusal(message.error(), "refused");
    std::string browser = browser_from_user_agent(message->user_agent.value_or(""), message->brands);
    if (parts.data_folder)
        if (auto folder = parts.data_folder())
            record_extension_seen(*folder, browser, message->v.value_or(""));
    // The recent-downloads requests need none of the settings: the list file is not read for them.
    bool recent = message->recent || message->download_act;
    CaptureRules rules = recent || !parts.settings ? default_capture_rules() : parts.settings();
    return handle_browser_message(std::move(*message), rules, parts.links);
}

}  // namespace

std::expected<void, std::string> write_frame(int out_fd, std::string_view body) {
    std::uint32_t n = static_cast<std::uint32_t>(body.size());
    std::array<char, 4> length = {static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
                                  static_cast<char>((n >> 16) & 0xff), static_cast<char>((n >> 24) & 0xff)};
    if (auto r = write_all(out_fd, length.data(), length.size()); !r) return r;
    return write_all(out_fd, body.data(), body.size());
}

std::expected<void, std::string> host_message_loop(int in_fd, int out_fd, const LoopParts& parts) {
    while (true) {
        std::array<unsigned char, 4> prefix{};
        std::string failure;
        Fill got = read_exact(in_fd, reinterpret_cast<char*>(prefix.data()), prefix.size(), failure);
        if (got == Fill::Failed) return std::unexpected(failure);
        if (got != Fill::Full) return {};
        std::uint32_t n = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (std::uint32_t(prefix[3]) << 24);
        HostAnswer answer;
        if (n > kMaxMessageBytes) {
            if (auto skipped = skip_bytes(in_fd, n); !skipped) return skipped;
            answer = refusal("a message of " + std::to_string(n) + " bytes", "too-large");
        } else {
            // Sized only after the length passed the limit.
            std::string body(n, '\0');
            got = read_exact(in_fd, body.data(), n, failure);
            if (got == Fill::Failed) return std::unexpected(failure);
            if (got != Fill::Full) return std::unexpected(std::string("failed to fill whole buffer"));
            answer = answer_body(body, parts);
        }
        if (auto written = write_frame(out_fd, write_host_answer(answer)); !written) return written;
    }
}

void record_extension_seen(const fs::path& data_folder, std::string_view browser_in,
                           std::string_view version_in) {
    // The file has a line for each browser and a tab between its two texts: neither may hold a break or a
    // tab, or the browser could write a line for another.
    const std::string browser = log_text(browser_in, kSeenTextLimit);
    const std::string version = log_text(version_in, kSeenTextLimit);
    const fs::path file = data_folder / std::string(ipc::kExtensionSeenFileName);
    // A browser the host cannot name still has the extension: the file's being there is what tells the
    // program so. Only a line of blanks is not read back; once the file is there, writing it again for
    // every greeting would change nothing.
    std::error_code missing;
    if (platform::trim_unicode_space(browser + "\t" + version).empty() && fs::exists(file, missing)) return;
    std::vector<ipc::ExtensionSeenEntry> entries = ipc::read_extension_seen_in(data_folder);
    for (const auto& e : entries)
        if (e.browser == browser && e.version == version) return;
    std::erase_if(entries, [&](const ipc::ExtensionSeenEntry& e) { return e.browser == browser; });
    entries.push_back({browser, version});
    std::string text;
    for (const auto& e : entries) text += e.browser + "\t" + e.version + "\n";
    std::error_code ec;
    fs::create_directories(data_folder, ec);
    if (auto saved = safesave::save_file(file, text); !saved)
        write_host_log_in(data_folder, "extension-seen was not kept: " + saved.error().text);
}

LoopParts real_loop_parts() {
    LoopParts parts;
    parts.settings = read_stored_settings;
    parts.links = real_links();
    parts.data_folder = [] { return ipc::data_folder(); };
    return parts;
}

}  // namespace kzo::nmhost
