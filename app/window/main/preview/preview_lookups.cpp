#include "app/window/main/preview/preview_lookups.hpp"

#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "engine/part/checksum.hpp"
#include "platform/desktop/desktop_open.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "ui/core/ui.hpp"

namespace kzo::window {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMaxPictures = 24;
constexpr std::size_t kMaxDiskLooks = 64;
constexpr std::chrono::seconds kDiskRecheck{2};
// Process-wide: a test's switch, set before the window that starts the worker exists.
std::atomic<bool> g_fail_starts{false};

// One worker: a queue of jobs, some of them for a later time, and a thread that runs them; started on the
// first job, again after a failed start.
class Worker {
  public:
    explicit Worker(std::string name) : name_(std::move(name)) {}
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    // Lets the job at work end, drops the rest and joins the thread.
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    // False when no thread could be started; the job is dropped.
    bool post(std::function<void()> job) { return post_at(Clock::time_point{}, std::move(job)); }
    // The job runs once `at` has come; jobs due together run in the order they were posted.
    bool post_at(Clock::time_point at, std::function<void()> job) {
        std::unique_lock lock(mutex_);
        if (!started_ && !start()) return false;
        jobs_.emplace(at, std::move(job));
        wake_.notify_one();
        return true;
    }

  private:
    bool start() {
        try {
            if (g_fail_starts)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            thread_ = std::thread([this] { run(); });
            started_ = true;
            logged_ = false;
        } catch (const std::system_error& e) {
            if (!logged_) log::warn("kzo_ui::main", name_ + ": no thread to run it on: " + e.what());
            logged_ = true;
        }
        return started_;
    }
    void run() {
        platform::set_thread_name(name_);
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                // Sleeps until the first job is due: a later job costs nothing while it waits.
                while (!stopping_ && (jobs_.empty() || jobs_.begin()->first > Clock::now())) {
                    if (jobs_.empty()) {
                        wake_.wait(lock);
                    } else {
                        wake_.wait_until(lock, jobs_.begin()->first);
                    }
                }
                if (stopping_) return;
                job = std::move(jobs_.begin()->second);
                jobs_.erase(jobs_.begin());
            }
            job();
        }
    }
    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, std::function<void()>> jobs_;
    bool started_ = false, logged_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

struct DiskEntry {
    DiskLook look;
    Clock::time_point at;
    bool pending = false;
};

struct PictureSlot {
    bool pending = true;
    std::optional<Picture> picture;
};

// The paths one context's last pass showed the disk look of, and how to wake that context.
struct ShownLooks {
    const void* owner = nullptr;
    ContextHandle handle;
    std::vector<std::string> paths;
};

struct Store {
    std::mutex mutex;
    std::map<std::string, DiskEntry> disk;
    std::map<PictureKey, PictureSlot> pictures;
    std::deque<PictureKey> order;
    std::vector<ShownLooks> shown;
    std::uint64_t disk_looks = 0;
    // Last: joined before the rest of the store goes.
    Worker disk_worker{"preview: the disk"};
    Worker picture_worker{"preview: pictures"};
};

Store& store() {
    // Process-wide: every window of the program shares the looks; the workers are joined as it ends.
    static Store s;
    return s;
}

// Under the store's lock: whom to tell of a new look at `path`; none when no window shows it.
std::optional<ContextHandle> shown_by(const Store& s, const std::string& path) {
    for (const ShownLooks& shown : s.shown) {
        if (std::ranges::find(shown.paths, path) != shown.paths.end()) return shown.handle;
    }
    return std::nullopt;
}

ShownLooks& shown_of(Store& s, const void* owner, const ContextHandle& handle) {
    const auto it = std::ranges::find(s.shown, owner, &ShownLooks::owner);
    if (it != s.shown.end()) return *it;
    return s.shown.emplace_back(ShownLooks{owner, handle, {}});
}

// Keeps, per context, the paths its last pass asked the disk look of: the disk worker looks at those again
// on its own, with no pass, so a file that goes is seen while nothing else moves in the window.
class ShownLooksPlugin : public Plugin {
  public:
    ~ShownLooksPlugin() override {
        Store& s = store();
        std::lock_guard lock(s.mutex);
        std::erase_if(s.shown, [this](const ShownLooks& shown) { return shown.owner == this; });
    }
    std::string_view debug_name() const override { return "preview disk looks"; }
    void asked(const std::string& path) {
        if (std::ranges::find(asked_, path) == asked_.end()) asked_.push_back(path);
    }
    // What this pass did not ask for is no longer shown.
    void on_end_pass(Ui& ui) override {
        if (asked_ != published_) {
            Store& s = store();
            std::lock_guard lock(s.mutex);
            shown_of(s, this, ui.ctx().handle()).paths = asked_;
            published_ = asked_;
        }
        asked_.clear();
    }

  private:
    std::vector<std::string> asked_, published_;
};

void evict_disk(Store& s) {
    if (s.disk.size() <= kMaxDiskLooks) return;
    auto oldest = s.disk.end();
    for (auto it = s.disk.begin(); it != s.disk.end(); ++it) {
        if (!it->second.pending && (oldest == s.disk.end() || it->second.at < oldest->second.at)) oldest = it;
    }
    if (oldest != s.disk.end()) s.disk.erase(oldest);
}

// The disk worker's job: one look at a path that a window shows, and the next one 2 s later while the path
// stays shown. A repaint is asked for only when the answer changed.
void answer_disk(const std::string& path) {
    Store& s = store();
    std::optional<ContextHandle> handle;
    {
        std::lock_guard lock(s.mutex);
        handle = shown_by(s, path);
        if (!handle) {
            if (const auto it = s.disk.find(path); it != s.disk.end()) it->second.pending = false;
            return;
        }
    }
    const DiskLook look = look_at_disk(path);
    bool changed = false;
    {
        std::lock_guard lock(s.mutex);
        ++s.disk_looks;
        DiskEntry& e = s.disk[path];
        changed = e.look.presence != look.presence || e.look.size != look.size ||
                  e.look.is_folder != look.is_folder || e.look.modified != look.modified;
        e = {look, Clock::now(), false};
        if (shown_by(s, path))
            e.pending = s.disk_worker.post_at(e.at + kDiskRecheck, [path] { answer_disk(path); });
        evict_disk(s);
    }
    if (changed) handle->request_repaint();
}

std::optional<std::int64_t> mtime_of(const std::filesystem::path& path) {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    const auto sys = std::chrono::file_clock::to_sys(t);
    return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

void answer_picture(const PictureKey& key, ContextHandle handle) {
    Store& s = store();
    {
        std::lock_guard lock(s.mutex);
        if (!s.pictures.contains(key)) return;
    }
    std::optional<Image> image = make_picture(key.path, key.modified, key.pixels, thumbnail_cache_folder());
    std::optional<Picture> picture;
    if (image) {
        const auto w = static_cast<std::uint32_t>(image->width),
                   h = static_cast<std::uint32_t>(image->height);
        const TextureId tex =
            handle.load_texture("preview-" + key.path + "-" + std::to_string(key.pixels), std::move(*image));
        picture = Picture{tex, w, h};
    }
    {
        std::lock_guard lock(s.mutex);
        const auto it = s.pictures.find(key);
        if (it == s.pictures.end()) {
            if (picture) handle.free_texture(picture->texture);
            return;
        }
        it->second = {false, picture};
    }
    handle.request_repaint();
}

// The tEXt value of `key` in PNG bytes.
std::optional<std::string> png_text(std::span<const std::uint8_t> bytes, std::string_view key) {
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const std::uint32_t len = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                  (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (len > bytes.size() - at - 12) return std::nullopt;
        const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        const std::string_view data(reinterpret_cast<const char*>(bytes.data() + at + 8), len);
        if (type == "tEXt" && data.starts_with(key) && data.size() > key.size() && data[key.size()] == '\0') {
            return std::string(data.substr(key.size() + 1));
        }
        if (type == "IEND") break;
        at += 12 + len;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path, std::uintmax_t limit) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > limit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return std::nullopt;
    }
    return bytes;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpeg_fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

// Kept free of objects with destructors between setjmp and the decoding calls.
bool decode_jpeg_into(std::span<const std::uint8_t> bytes, Image& out) {
    jpeg_decompress_struct info{};
    JpegError err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.emit_message = jpeg_quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxImageSide ||
        info.image_height > kMaxImageSide) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgba.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

Image fit_within(Image image, std::uint32_t pixels) {
    const int side = std::max(image.width, image.height);
    if (side <= static_cast<int>(pixels)) return image;
    const double scale = static_cast<double>(pixels) / side;
    const int w = std::max(1, static_cast<int>(std::lround(image.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(image.height * scale)));
    return resample(image, w, h);
}

}  // namespace

std::optional<Image> decode_picture(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::equal(std::begin(kPng), std::end(kPng), bytes.begin())) {
        auto png = decode_png(bytes, kMaxImageSide);
        if (!png) return std::nullopt;
        return std::move(*png);
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        Image out;
        if (!decode_jpeg_into(bytes, out)) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

DiskLook look_at_disk(const std::filesystem::path& path) {
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(path, ec);
    if (!ec && std::filesystem::exists(st)) {
        DiskLook look{Presence::StillThere, std::filesystem::is_directory(st), 0, mtime_of(path)};
        if (!look.is_folder) look.size = std::filesystem::file_size(path, ec);
        return look;
    }
    const auto parent = path.parent_path();
    const bool folder = !parent.empty() && std::filesystem::is_directory(parent, ec);
    return {folder ? Presence::MovedOrDeleted : Presence::FolderUnreachable, false, 0, std::nullopt};
}

std::filesystem::path thumbnail_cache_folder() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        return std::filesystem::path(xdg) / "thumbnails";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/nonexistent") / ".cache" / "thumbnails";
}

std::string file_uri(const std::filesystem::path& path) {
    return platform::file_uri(path);
}

std::optional<Image> make_picture(const std::filesystem::path& path, std::optional<std::int64_t> modified,
                                  std::uint32_t pixels, const std::filesystem::path& cache) {
    const std::uint32_t asked = std::clamp<std::uint32_t>(pixels, 16, 1024);
    const std::string uri = file_uri(path);
    engine::Hasher md5(model::HashAlgo::Md5);
    md5.update(std::span(reinterpret_cast<const std::uint8_t*>(uri.data()), uri.size()));
    const std::string name = engine::to_hex(md5.finish()) + ".png";
    for (const char* size : {"xx-large", "x-large", "large", "normal"}) {
        const auto bytes = read_bytes(cache / size / name, 64u << 20);
        if (!bytes) continue;
        // A thumbnail made of another file, or of this one before it changed, is not this file's.
        if (png_text(*bytes, "Thumb::URI") != uri) continue;
        if (!modified || png_text(*bytes, "Thumb::MTime") != std::to_string(*modified)) continue;
        if (auto image = decode_picture(*bytes)) return fit_within(std::move(*image), asked);
    }
    const auto bytes = read_bytes(path, 256u << 20);
    if (!bytes) return std::nullopt;
    auto image = decode_picture(*bytes);
    if (!image) return std::nullopt;
    return fit_within(std::move(*image), asked);
}

void fail_preview_worker_starts(bool fail) {
    g_fail_starts = fail;
}

DiskLook disk_look_for(Context& ctx, const std::string& path) {
    ctx.plugin<ShownLooksPlugin>().asked(path);
    Store& s = store();
    std::lock_guard lock(s.mutex);
    ShownLooks& shown = shown_of(s, &ctx.plugin<ShownLooksPlugin>(), ctx.handle());
    if (std::ranges::find(shown.paths, path) == shown.paths.end()) shown.paths.push_back(path);
    DiskEntry& e = s.disk[path];
    if (!e.pending) {
        // A fresh entry is looked at now, one answered lately when its 2 s are up.
        const auto at = std::max(Clock::now(), e.at + kDiskRecheck);
        e.pending = true;
        // Not started: the entry is asked again on a later frame.
        if (!s.disk_worker.post_at(at, [path] { answer_disk(path); })) e.pending = false;
    }
    return e.look;
}

std::uint64_t disk_looks_made() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return s.disk_looks;
}

std::optional<Picture> picture_for(Context& ctx, const PictureKey& key) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (const auto it = s.pictures.find(key); it != s.pictures.end()) {
        if (!it->second.pending || it->second.picture) return it->second.picture;
        return std::nullopt;
    }
    std::optional<Picture> nearest;
    std::uint32_t distance = UINT32_MAX;
    for (const auto& [k, slot] : s.pictures) {
        if (k.path != key.path || k.size != key.size || k.modified != key.modified || !slot.picture) continue;
        const std::uint32_t d = k.pixels > key.pixels ? k.pixels - key.pixels : key.pixels - k.pixels;
        if (d < distance) {
            distance = d;
            nearest = slot.picture;
        }
    }
    const ContextHandle handle = ctx.handle();
    if (!s.picture_worker.post([key, handle] { answer_picture(key, handle); })) return nearest;
    s.pictures.emplace(key, PictureSlot{});
    s.order.push_back(key);
    while (s.order.size() > kMaxPictures) {
        const auto old = s.pictures.find(s.order.front());
        if (old != s.pictures.end() && old->second.picture) handle.free_texture(old->second.picture->texture);
        if (old != s.pictures.end()) s.pictures.erase(old);
        s.order.pop_front();
    }
    return nearest;
}

}  // namespace kzo::window
