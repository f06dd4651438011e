#pragma once
// Images by address at an exact size in pixels, keyed by (address, width, height). An address is
// "bytes://..." with bytes registered under it, or a file: "file:///abs/path" or an absolute path. The
// first ask for a key answers Loading and queues the decode on the one "images" worker thread, which
// uploads the pixels through Textures and asks for exactly one repaint; the key is then Ready with its
// texture, or Failed. Nothing is Ready in the pass in which its key first appeared, so that pass paints
// nothing for it. At most `max_bytes` of decoded pixels are held: the least recently asked images are
// dropped (and asked for again later, they load again). Forgetting an address frees its textures.
//
// The window thread asks and forgets; any thread may register bytes.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "ui/core/images/image_decode.hpp"
#include "ui/core/images/textures.hpp"

namespace kzo::ui {

using ImageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

enum class ImageState : std::uint8_t { Loading, Ready, Failed };

struct ImageLookup {
    ImageState state = ImageState::Loading;
    std::optional<TextureId> texture;  // when Ready
    std::optional<ImageError> error;   // when Failed
};

struct ImageCacheOptions {
    std::size_t max_bytes = std::size_t{64} << 20;
    // Called on the worker after each image it finished, ready or failed.
    std::function<void()> repaint;
    // Largest file read for a file address.
    std::size_t max_file_bytes = std::size_t{32} << 20;
};

class ImageCache {
  public:
    ImageCache(Textures& textures, ImageCacheOptions options);
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Any thread. Replaces what was registered; images made from older bytes stay until forgotten. True when
    // a key that had failed for want of these bytes will now load (its window may want a pass).
    bool include_bytes(std::string address, ImageBytes bytes);

    // Window thread: the pass now running (the context calls it).
    void begin_pass(std::uint64_t pass);
    ImageLookup get(std::string_view address, int width, int height, TexParams params = {});
    // Registers the bytes when the address has none yet, then asks as above.
    ImageLookup get(std::string_view address, const ImageBytes& bytes, int width, int height,
                    TexParams params = {});
    // Every size of the address: textures freed, bytes dropped, decodes in flight thrown away.
    void forget(std::string_view address);
    void forget_all();

    std::size_t held_bytes() const;
    std::size_t entries() const;
    // Tests: waits until no decode is queued or running; false when `limit` passed first.
    bool wait_idle(std::chrono::milliseconds limit) const;

  private:
    using Key = std::tuple<std::string, int, int>;
    struct Entry {
        ImageState state = ImageState::Loading;
        std::optional<TextureId> texture;
        std::optional<ImageError> error;
        std::size_t bytes = 0;
        std::uint64_t token = 0;
        std::uint64_t first_pass = 0;
        std::uint64_t last_used = 0;
    };
    struct Job {
        Key key;
        std::uint64_t token = 0;
        ImageBytes bytes;  // none: read the file the address names
        TexParams params;
    };

    void start_worker();
    void work();
    std::expected<Image, ImageError> decode(const Job& job) const;
    void finish(const Job& job, std::expected<Image, ImageError> result);
    void evict_over_budget(const Key& keep);
    void drop(std::map<Key, Entry>::iterator it);

    Textures* textures_;
    ImageCacheOptions options_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, ImageBytes, std::less<>> bytes_;
    std::map<Key, Entry> entries_;
    std::deque<Job> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::size_t held_ = 0;
    std::uint64_t next_token_ = 1;
    std::uint64_t use_clock_ = 0;
    std::uint64_t pass_ = 0;
    std::thread worker_;
};

}  // namespace kzo::ui
