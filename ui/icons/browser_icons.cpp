/*
 * Answers icon requests for the browser panel from a process-wide cache filled by one worker
 * thread. browser_file_icon looks up a key and pixel size under the mutex; a miss stores an empty
 * entry, queues the request and wakes the thread. The thread takes the request, builds the data
 * URI with the lock released, then locks again to store it, so a later call finds it.
 */
#include "ui/icons/browser_icons.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/runtime/thread.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/theme/icons/png_bytes.hpp"

namespace kzo::ui {
namespace {

struct Request {
    FileIconKey key;
    std::uint32_t size = 0;
};

struct BrowserIcons {
    std::mutex mutex;
    std::condition_variable wake;
    std::map<std::pair<FileIconKey, std::uint32_t>, std::optional<std::string>> entries;  // none: Pending
    std::deque<Request> queue;
    bool started = false;
    bool stopping = false;
    std::thread thread;
    ~BrowserIcons() {
        {
            // Setting the flag under the mutex keeps the thread from testing its condition just
            // before the store and falling asleep just after the notify, which would leave join
            // waiting forever.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
    }
};
BrowserIcons& browser_icons() {
    // Process-wide: one cache for every window; its thread is stopped and joined as the program ends.
    static BrowserIcons b;
    return b;
}

std::string answer_for(const Request& r) {
    std::optional<Image> pixels;
    // An exception leaving the thread's function would end the program, so a failed fetch becomes
    // the built-in picture instead.
    try {
        pixels = fetch_system_icon(r.key, r.size);
    } catch (...) {
        pixels.reset();
    }
    // A picture of another width, or with a byte count other than size x size x 4 (4096 for 32
    // px), is turned down for the built-in one.
    if (pixels && pixels->width == static_cast<int>(r.size) &&
        pixels->rgba.size() == std::size_t{r.size} * r.size * 4) {
        theme::StraightImage image{pixels->width, pixels->height, std::move(pixels->rgba)};
        unpremultiply_for_png(image.rgba);
        if (auto png = theme::encode_png_rgba(image)) return data_uri("image/png", *png);
    }
    return builtin_file_icon_uri(freedesktop_icon_name(r.key), r.size);
}

void browser_icon_thread() {
    platform::set_thread_name("file icons (browser)");
    BrowserIcons& b = browser_icons();
    for (;;) {
        std::unique_lock lock(b.mutex);
        b.wake.wait(lock, [&] { return b.stopping || !b.queue.empty(); });
        if (b.stopping) return;
        Request r = std::move(b.queue.front());
        b.queue.pop_front();
        lock.unlock();
        std::string uri = answer_for(r);
        lock.lock();
        b.entries[{r.key, r.size}] = std::move(uri);
    }
}

}  // namespace

FileIconKey browser_icon_key(std::string_view key_text) {
    if (key_text == "folder") return FileIconKey::folder();
    if (key_text == "_") return FileIconKey::file({});
    return FileIconKey::file(std::string(key_text));
}

// The clamp works in 64 bits, before the narrowing, so a negative or huge request cannot wrap: -5
// gives 16 and 100 gives 64.
std::uint32_t browser_icon_px(std::int64_t px) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(px, 16, 64));
}

std::string builtin_file_icon_uri(std::string_view name, std::uint32_t size) {
    const ImageSource source = tango_icon_source(name, size);
    const bool png = size == 16 || size == 32;
    if (!source.bytes) return data_uri(png ? "image/png" : "image/svg+xml", {});
    return data_uri(png ? "image/png" : "image/svg+xml", *source.bytes);
}

void unpremultiply_for_png(std::vector<std::uint8_t>& rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        // Alpha 0 would divide by zero and alpha 255 changes nothing. Otherwise 64 at alpha 128
        // becomes (64 x 255 + 64) / 128 = 128.
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<std::uint8_t>(std::min(255u, (rgba[i + c] * 255u + a / 2) / a));
    }
}

std::optional<std::string> browser_file_icon(std::string_view key_text, std::uint32_t px) {
    BrowserIcons& b = browser_icons();
    const FileIconKey key = browser_icon_key(key_text);
    std::lock_guard lock(b.mutex);
    const auto it = b.entries.find({key, px});
    if (it != b.entries.end()) return it->second;
    if (!b.started) {
        try {
            b.thread = std::thread(browser_icon_thread);
            b.started = true;
        } catch (const std::system_error&) {
            return std::nullopt;  // no sender and no entry: the next request tries again
        }
    }
    // The empty entry goes in together with the request, so repeated asks return early above
    // instead of queueing the same icon again.
    b.entries.emplace(std::pair{key, px}, std::nullopt);
    b.queue.push_back({key, px});
    b.wake.notify_one();
    return std::nullopt;
}

}  // namespace kzo::ui
