#pragma once
// The preview's slow answers, kept in one process-wide store: whether a finished download's file is still
// on disk (with its size and time), and a picture of it. Two worker threads do the work, "preview: the
// disk" and "preview: pictures", started at first use; the window thread only reads answers and queues
// requests, and a worker asks for a repaint when its answer is in. The disk look of a path that the last
// pass showed is taken again every 2 s on the worker's own timer, with no pass, and wakes the window only
// when it changed. A worker that cannot be started is logged once and tried again with the next request, so
// no answer waits for ever.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"
#include "ui/core/images/image.hpp"

namespace kzo::window {

enum class Presence : std::uint8_t { Looking, StillThere, MovedOrDeleted, FolderUnreachable };

struct DiskLook {
    Presence presence = Presence::Looking;
    bool is_folder = false;
    std::uint64_t size = 0;
    std::optional<std::int64_t> modified;  // seconds since 1970
};

struct PictureKey {
    std::string path;
    std::uint64_t size = 0;
    std::optional<std::int64_t> modified;
    std::uint32_t pixels = 0;
    friend auto operator<=>(const PictureKey&, const PictureKey&) = default;
};

struct Picture {
    TextureId texture;
    std::uint32_t width = 0, height = 0;
};

// The answer so far (Looking before the first). The path counts as shown until a pass of `ctx` ends without
// asking for it; while shown, the worker looks again each time the last answer is 2 s old.
DiskLook disk_look_for(Context& ctx, const std::string& path);
// A ready picture for the key, or one of the same file at the nearest size while the key's is made.
std::optional<Picture> picture_for(Context& ctx, const PictureKey& key);

// What the workers do, for tests: the disk facts of a path, and the picture of a file at most `pixels` on
// its longer side: the desktop's thumbnail cache when it holds one made from this very file (its URI and
// modification time), else the file's own PNG or JPEG picture, each refused above 4096 pixels a side.
DiskLook look_at_disk(const std::filesystem::path& path);
std::optional<Image> make_picture(const std::filesystem::path& path, std::optional<std::int64_t> modified,
                                  std::uint32_t pixels, const std::filesystem::path& thumbnail_cache);
// $XDG_CACHE_HOME/thumbnails, else ~/.cache/thumbnails.
std::filesystem::path thumbnail_cache_folder();
// "file://" and the path with every byte but unreserved ones and "/" percent-encoded.
std::string file_uri(const std::filesystem::path& path);
// A picture of PNG or JPEG bytes, refused before decoding above 4096 pixels a side; none for anything
// else, and for truncated or lying data.
std::optional<Image> decode_picture(std::span<const std::uint8_t> bytes);

// For tests: the disk looks the worker has taken so far.
std::uint64_t disk_looks_made();
// Test hook: a worker start that fails as if the system had no thread to give.
void fail_preview_worker_starts(bool fail);

}  // namespace kzo::window
