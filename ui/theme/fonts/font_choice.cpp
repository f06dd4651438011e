/*
 * Runs the font check on its own thread and passes the outcome back through shared slots.
 * start_font_check sets the pending slot, empties the result slot and launches check_font_file,
 * which fills the result slot for collect_font_check to empty. The pending path is compared both
 * before publishing and on collection, because a new choice can arrive in between.
 */
#include "ui/theme/fonts/font_choice.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <utility>

#include "platform/runtime/log.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "platform/runtime/thread.hpp"
#include "ui/theme/fonts/font_files.hpp"

namespace kzo::ui::fonts {
namespace {

// Each mutex guards the member declared after it. There is room for one result, so a later one
// replaces one not yet collected.
struct Slots {
    std::mutex pending_mutex;
    std::optional<PendingFont> pending;
    std::mutex result_mutex;
    std::optional<FontCheckResult> result;
    std::mutex starter_mutex;
    std::function<bool(std::function<void()>)> starter;
    platform::OwnedThreads checks;
};

// Kept to the end of the process, so a check never outlives what it writes to.
Slots& slots() {
    static auto* s = new Slots;
    return *s;
}

std::string passed_over(const std::filesystem::path& path, std::string_view what) {
    return "fonts: " + path.string() + " " + std::string(what) + ", passed over";
}

std::string cannot_read(const std::filesystem::path& path, const std::string& error) {
    return passed_over(path, "can't be read (" + error + ")");
}

// Enforces the size limit while reading, because the file can grow after its size was looked up.
// At most one 1 MiB chunk beyond the limit is held.
std::expected<FontBytes, std::string> read_at_most(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(cannot_read(path, std::strerror(errno)));
    std::vector<std::byte> bytes;
    constexpr std::size_t kChunk = 1 << 20;
    // With <= a file of exactly 128 MiB gets one more round, which either meets the end of the
    // file or takes the size past the limit and so refuses it.
    while (in && bytes.size() <= kFontFileLimit) {
        const std::size_t had = bytes.size();
        bytes.resize(had + kChunk);
        in.read(reinterpret_cast<char*>(bytes.data() + had), kChunk);
        // Cuts the buffer back to what arrived: a 2.5 MiB file takes rounds of 1, 1 and 0.5 MiB.
        bytes.resize(had + static_cast<std::size_t>(in.gcount()));
    }
    // A normal end of file also sets the fail bit, so only bad() tells a real read error.
    if (in.bad()) return std::unexpected(cannot_read(path, std::strerror(errno)));
    if (bytes.size() > kFontFileLimit)
        return std::unexpected(passed_over(path, "grew past 128 MB while it was read"));
    return std::make_shared<const FontBlob>(std::move(bytes));
}

}  // namespace

std::optional<PendingFont> pending_font_path() {
    const std::lock_guard lock(slots().pending_mutex);
    return slots().pending;
}

void set_pending_font_path(std::optional<PendingFont> pending) {
    const std::lock_guard lock(slots().pending_mutex);
    slots().pending = std::move(pending);
}

std::expected<CheckedFont, std::string> read_checked_font(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec) return std::unexpected(cannot_read(path, ec.message()));
    // Tested before opening, since reading a pipe or device could block or never end.
    if (!std::filesystem::is_regular_file(status))
        return std::unexpected(passed_over(path, "is not a regular file"));
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::unexpected(cannot_read(path, ec.message()));
    if (size > kFontFileLimit) return std::unexpected(passed_over(path, "is larger than 128 MB"));
    auto bytes = read_at_most(path);
    if (!bytes) return std::unexpected(bytes.error());
    const std::uint32_t face = regular_face_index(**bytes);
    if (!font_drawable(**bytes, face))
        return std::unexpected(
            passed_over(path, "is not a font the interface's text renderer can draw with"));
    return CheckedFont{std::move(*bytes), face};
}

void check_font_file(const std::filesystem::path& path, std::uint8_t option, bool report) {
    FontCheckResult result{path, option, report, std::nullopt};
    if (auto checked = read_checked_font(path)) {
        // FontCheckResult has no field for the face, so the index is recorded apart, before the
        // result becomes visible.
        remember_face_index(path, checked->face);
        result.data = std::move(checked->bytes);
    } else {
        // A failed file is still published, with data left empty, so the window learns of the
        // failure.
        log::warn("ui", checked.error());
    }
    Slots& s = slots();
    bool still_pending = false;
    {
        const std::lock_guard lock(s.pending_mutex);
        still_pending = s.pending && s.pending->path == path;
    }
    // The pending lock is already released, so the choice may change from here on;
    // collect_font_check compares the path again for that case.
    if (!still_pending) return;
    const std::lock_guard lock(s.result_mutex);
    s.result = std::move(result);
}

bool start_font_check(const PendingFont& pending, bool report, bool forced,
                      const std::optional<std::filesystem::path>& in_use, std::function<void()> wake) {
    // Pending changes first, so an older check that compares paths after this no longer publishes
    // a different file.
    set_pending_font_path(pending);
    {
        const std::lock_guard lock(slots().result_mutex);
        slots().result.reset();
    }
    // The new choice is pending and the old result gone even when no check is started.
    if (!forced && in_use && *in_use == pending.path) return false;
    // Captures copies, because the thread can outlive the caller's pending reference.
    std::function<void()> body = [path = pending.path, option = pending.option, report,
                                  wake = std::move(wake)] {
        platform::set_thread_name("ui-font");
        check_font_file(path, option, report);
        // Runs after a failed or outdated check as well, so a wake-up doesn't promise a result.
        if (wake) wake();
    };
    std::function<bool(std::function<void()>)> starter;
    {
        const std::lock_guard lock(slots().starter_mutex);
        // Copied out so that the starter runs without the lock held and may itself replace the
        // starter.
        starter = slots().starter;
    }
    if (starter) return starter(std::move(body));
    return slots().checks.start("ui-font", std::move(body)).has_value();
}

void join_font_checks() {
    slots().checks.join_all();
}

std::size_t font_checks_kept() {
    return slots().checks.kept();
}

std::optional<FontCheckResult> collect_font_check() {
    Slots& s = slots();
    std::optional<FontCheckResult> result;
    {
        const std::lock_guard lock(s.result_mutex);
        // Taken out before the path is compared, so an outdated result is dropped for good.
        result = std::exchange(s.result, std::nullopt);
    }
    if (!result) return std::nullopt;
    const std::lock_guard lock(s.pending_mutex);
    if (!s.pending || s.pending->path != result->path) return std::nullopt;
    return result;
}

void set_font_check_starter(std::function<bool(std::function<void()>)> starter) {
    const std::lock_guard lock(slots().starter_mutex);
    slots().starter = std::move(starter);
}

}  // namespace kzo::ui::fonts
