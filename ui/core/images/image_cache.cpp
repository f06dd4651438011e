/*
 * Serves image lookups without making the caller wait for a decode. get() records an entry and
 * queues a job; the worker decodes it with the mutex released, then takes the mutex again to store
 * the texture in the entry, and a later get() finds it there. The mutex guards the registered
 * bytes, the entries, the queue and the counters, and it is held during calls into Textures, so
 * those must not call back into the cache.
 */
#include "ui/core/images/image_cache.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/runtime/thread.hpp"

namespace kzo::ui {

namespace {

constexpr std::string_view kBytesScheme = "bytes://";
constexpr std::string_view kFileScheme = "file://";

std::optional<std::string> file_path(std::string_view address) {
    if (address.starts_with(kFileScheme)) address.remove_prefix(kFileScheme.size());
    if (!address.starts_with('/')) return std::nullopt;
    return std::string(address);
}

std::string texture_name(const std::string& address, int width, int height) {
    return "image:" + address + "@" + std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

ImageCache::ImageCache(Textures& textures, ImageCacheOptions options)
    : textures_(&textures), options_(std::move(options)) {}

ImageCache::~ImageCache() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    // Joined without the lock, which the worker needs to see stop_; a decode already running is
    // completed first. Textures are freed only after that, so no late finish() can load another.
    // The Textures object must outlive the cache.
    if (worker_.joinable()) worker_.join();
    forget_all();
}

bool ImageCache::include_bytes(std::string address, ImageBytes bytes) {
    std::lock_guard lock(mutex_);
    // A key that failed for want of bytes tries again now that there are some.
    const auto retried = std::erase_if(entries_, [&](const auto& kv) {
        // Erased without drop(), since an entry that failed as Missing has no texture to free and
        // counts no bytes.
        return std::get<0>(kv.first) == address && kv.second.error == ImageError::Missing;
    });
    bytes_[std::move(address)] = std::move(bytes);
    return retried > 0;
}

void ImageCache::begin_pass(std::uint64_t pass) {
    std::lock_guard lock(mutex_);
    pass_ = pass;
}

ImageLookup ImageCache::get(std::string_view address, const ImageBytes& bytes, int width, int height,
                            TexParams params) {
    {
        std::lock_guard lock(mutex_);
        if (bytes && !bytes_.contains(address)) bytes_.emplace(std::string(address), bytes);
    }
    // The lock above ends with its block because this overload locks the same mutex, which is not
    // recursive.
    return get(address, width, height, params);
}

ImageLookup ImageCache::get(std::string_view address, int width, int height, TexParams params) {
    std::unique_lock lock(mutex_);
    Key key{std::string(address), width, height};
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        Entry& e = it->second;
        e.last_used = ++use_clock_;
        // New in this pass: nothing is painted for it yet.
        if (e.first_pass == pass_ && e.state == ImageState::Ready) return {};
        return {e.state, e.texture, e.error};
    }
    Entry e;
    e.first_pass = pass_;
    e.last_used = ++use_clock_;
    // Failures are kept as entries, so asking again gives the same error without new work, until
    // the address is forgotten or, for Missing, bytes are registered.
    auto fail = [&](ImageError error) {
        e.state = ImageState::Failed;
        e.error = error;
        entries_.emplace(std::move(key), e);
        return ImageLookup{ImageState::Failed, std::nullopt, error};
    };
    // Refused before anything is read or decoded.
    if (width <= 0 || height <= 0) return fail(ImageError::EmptySize);
    if (width > kMaxImageSide || height > kMaxImageSide) return fail(ImageError::TooLarge);
    ImageBytes bytes;
    if (address.starts_with(kBytesScheme)) {
        auto b = bytes_.find(address);
        if (b == bytes_.end() || !b->second) return fail(ImageError::Missing);
        bytes = b->second;
    } else if (!file_path(address)) {
        return fail(ImageError::Missing);
    }
    // The token ties a job to this one entry. If the address is forgotten and asked for again
    // during a decode, the key is the same but the token moves, say from 7 to 8, and finish()
    // discards the result of job 7.
    e.token = next_token_++;
    queue_.push_back(Job{key, e.token, std::move(bytes), params});
    entries_.emplace(std::move(key), e);
    if (!worker_.joinable()) start_worker();
    lock.unlock();
    changed_.notify_all();
    return {};
}

// The caller holds the mutex. Entries that own a texture must be removed through here, or held_
// would no longer equal the sum of the entries' bytes.
void ImageCache::drop(std::map<Key, Entry>::iterator it) {
    if (it->second.texture) textures_->free(*it->second.texture);
    held_ -= it->second.bytes;
    entries_.erase(it);
}

void ImageCache::forget(std::string_view address) {
    std::lock_guard lock(mutex_);
    bytes_.erase(std::string(address));
    std::erase_if(queue_, [&](const Job& j) { return std::get<0>(j.key) == address; });
    for (auto it = entries_.begin(); it != entries_.end();) {
        auto next = std::next(it);
        if (std::get<0>(it->first) == address) drop(it);
        it = next;
    }
}

void ImageCache::forget_all() {
    std::lock_guard lock(mutex_);
    bytes_.clear();
    queue_.clear();
    while (!entries_.empty()) drop(entries_.begin());
}

std::size_t ImageCache::held_bytes() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::size_t ImageCache::entries() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

bool ImageCache::wait_idle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return queue_.empty() && !busy_; });
}

void ImageCache::start_worker() {
    worker_ = std::thread([this] {
        platform::set_thread_name("images");
        work();
    });
}

void ImageCache::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop, so wait_idle() never sees an empty queue and an idle
        // worker while a job is in hand.
        busy_ = true;
        lock.unlock();
        auto result = decode(job);
        finish(job, std::move(result));
        // Called with the mutex released, so the callback may ask the cache without deadlock. It
        // runs even when finish() discarded the result.
        if (options_.repaint) options_.repaint();
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

std::expected<Image, ImageError> ImageCache::decode(const Job& job) const {
    const auto& [address, width, height] = job.key;
    // The job shares ownership of its bytes, so they stay alive even if forget() drops the
    // registration during the decode.
    if (job.bytes) return decode_image(*job.bytes, width, height);
    const auto path = file_path(address);
    if (!path) return std::unexpected(ImageError::Missing);
    // Not a device or a pipe, which could block the worker or never end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return std::unexpected(ImageError::Unreadable);
    if (std::filesystem::file_size(*path, ec) > options_.max_file_bytes)
        return std::unexpected(ImageError::TooLarge);
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::unexpected(ImageError::Unreadable);
    std::vector<std::uint8_t> bytes;
    char buf[65536];
    // The last, short read sets the stream's fail state but still delivers bytes, hence the
    // gcount() test: 70000 bytes arrive as 65536, then 4464, then 0. The size is checked again as
    // the file may grow while it is read.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buf, buf + in.gcount());
        if (bytes.size() > options_.max_file_bytes) return std::unexpected(ImageError::TooLarge);
    }
    if (in.bad()) return std::unexpected(ImageError::Unreadable);
    return decode_image(bytes, width, height);
}

void ImageCache::finish(const Job& job, std::expected<Image, ImageError> result) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(job.key);
    // Forgotten, or forgotten and asked for again, while it was decoding.
    if (it == entries_.end() || it->second.token != job.token) return;
    Entry& e = it->second;
    if (!result) {
        e.state = ImageState::Failed;
        e.error = result.error();
        return;
    }
    // Taken before the pixels are moved into load().
    e.bytes = result->rgba.size();
    e.texture =
        textures_->load(texture_name(std::get<0>(job.key), std::get<1>(job.key), std::get<2>(job.key)),
                        std::move(*result), job.params);
    e.state = ImageState::Ready;
    held_ += e.bytes;
    evict_over_budget(job.key);
}

// Drops the least recently asked image until the total fits; the caller holds the mutex. With a 64
// MiB budget and images of 16 MiB, the fifth makes 80 and one is dropped. The image just loaded is
// spared, even if it alone exceeds the budget.
void ImageCache::evict_over_budget(const Key& keep) {
    while (held_ > options_.max_bytes) {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            // Entries with no bytes are loading or failed: dropping them would free nothing and
            // would lose a pending result or a remembered error.
            if (it->first == keep || it->second.bytes == 0) continue;
            if (oldest == entries_.end() || it->second.last_used < oldest->second.last_used) oldest = it;
        }
        if (oldest == entries_.end()) return;
        drop(oldest);
    }
}

}  // namespace kzo::ui
