/*
 * Keeps renderer failures in two places: text files in the data folder, which outlast the process,
 * and one set of cells in memory for this run. A failure is built by record_renderer_failure, then
 * update_renderer_markers_in compares it with the file's earlier record, counts the tries, writes
 * the file and updates the cells. Adapter facts should be set before a failure is recorded, as the
 * record copies them at that moment. One mutex guards the cells and is not recursive, so code
 * holding it must not call a function that takes it.
 */
#include "app/core/view/desktop/renderer_failures.hpp"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <limits>
#include <mutex>
#include <set>

#include "ipc/data_folder.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

// Indexed by the value of FailureKind, so the order must match the enum. These words are also the
// first line of the failure files: changing one makes files already written lose their kind when
// read.
constexpr std::array<std::string_view, 8> kKindNames = {
    "no-adapter", "no-first-frame",  "ended-early",       "lost-twice",
    "too-old",    "froze-in-driver", "crashed-in-driver", "other"};

// The slots hold whole records by renderer number, while the three bytes hold only a kind, or
// kNoFailure. OpenGL and llvmpipe have a byte each and every other renderer uses the shared one.
// Adapter and driver describe what the window draws with and are not failures.
struct Cells {
    std::mutex mutex;
    std::array<std::optional<RendererFailure>, 4> slots;
    std::uint8_t opengl = kNoFailure;
    std::uint8_t llvmpipe = kNoFailure;
    std::uint8_t shared = kNoFailure;
    std::optional<std::string> adapter;
    std::optional<std::string> driver;
};

Cells& cells() {
    // Process-wide: the renderer's failures are the process's, read by the crash report too.
    static Cells c;
    return c;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// Accepts only text that is a number from end to end and fits N: "+7" gives 7, while "7x", an
// empty text and an overflowing number give none.
template <class N>
std::optional<N> decimal(std::string_view text) {
    if (text.starts_with("+")) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    N value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The failure file is read line by line, so a break inside a value would split it, and its second
// half could be taken for a field of its own.
std::string one_line(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

std::uint64_t unix_now() {
    const auto s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // A clock before 1970 reads as 0, since the result is unsigned.
    return s.count() > 0 ? static_cast<std::uint64_t>(s.count()) : 0;
}

void write_whole(const fs::path& path, const std::string& text) {
    if (auto saved = safesave::save_file(path, text); !saved)
        log::warn("kzo_app::renderer", "renderer: " + saved.error().text);
}

std::optional<std::string> read_small(const fs::path& path) {
    auto bytes = platform::read_regular_file(path, 64 << 10);
    if (!bytes) return std::nullopt;
    // Moved out, since returning the dereferenced string as it stands would copy it.
    return std::move(*bytes);
}

std::string kernel_release() {
    utsname u{};
    if (::uname(&u) != 0) return {};
    return u.release;
}

}  // namespace

std::string_view renderer_name(RendererKind kind) {
    switch (kind) {
        case RendererKind::Direct3D:
            return "Direct3D 12";
        case RendererKind::Warp:
            return "Direct3D 12 (WARP)";
        case RendererKind::OpenGl:
            return "OpenGL";
        // Leaves the switch for the return below, which also gives the function a result for a
        // value outside the enumerators.
        case RendererKind::Llvmpipe:
            break;
    }
    return "OpenGL (Mesa's llvmpipe)";
}

std::string_view failure_kind_name(FailureKind kind) {
    return kKindNames[static_cast<std::size_t>(kind)];
}

std::optional<FailureKind> failure_kind_of(std::string_view name) {
    // The window's earlier build wrote the kinds as "NoFirstFrame" and the like into the same files.
    constexpr std::array<std::string_view, 8> kEarlierNames = {
        "NoAdapter", "NoFirstFrame",  "EndedEarly",      "LostTwice",
        "TooOld",    "FrozeInDriver", "CrashedInDriver", "Other"};
    // Both tables share one index, so an entry must stand at the same place in each. "lost-twice"
    // and "LostTwice" are both found at 3.
    for (std::size_t i = 0; i < kKindNames.size(); ++i)
        if (kKindNames[i] == name || kEarlierNames[i] == name) return static_cast<FailureKind>(i);
    return std::nullopt;
}

// The first path is the "starting" marker, the second the failure record. Each renderer has its
// own pair, so a failure of one leaves the others' records alone.
std::pair<fs::path, fs::path> renderer_marker_files_in(const fs::path& data, RendererKind kind) {
    switch (kind) {
        case RendererKind::Direct3D:
            return {data / "direct3d-starting", data / "direct3d-failed.txt"};
        case RendererKind::Warp:
            return {data / "direct3d-software-starting", data / "direct3d-software-failed.txt"};
        case RendererKind::OpenGl:
            return {data / "opengl-starting", data / "opengl-unfit.txt"};
        case RendererKind::Llvmpipe:
            break;
    }
    return {data / "llvmpipe-starting", data / "llvmpipe-failed.txt"};
}

std::optional<std::pair<fs::path, fs::path>> renderer_marker_files(RendererKind kind) {
    std::optional<fs::path> data = ipc::data_folder();
    if (!data) return std::nullopt;
    return renderer_marker_files_in(*data, kind);
}

// Line one is the kind, line two the reason, then come key=value lines. Optional fields that are
// not set are left out, which the reader sees as none. A second try of a lost device reads
// "lost-twice", the reason, "when=1700", "tries=2".
std::string failure_file_text(const RendererFailure& r) {
    std::string out = std::string(failure_kind_name(r.kind)) + "\n" + one_line(r.reason) +
                      "\nwhen=" + std::to_string(r.when) + "\ntries=" + std::to_string(r.tries);
    if (r.login) out += "\nlogin=1";
    if (r.adapter) out += "\nadapter=" + one_line(*r.adapter);
    if (r.driver) out += "\ndriver=" + one_line(*r.driver);
    if (r.drivers) out += "\ndrivers=" + one_line(*r.drivers);
    if (r.drew) out += "\ndrew=" + std::to_string(*r.drew);
    return out;
}

// Fills the known fields of `r` and returns the remaining lines, which make up the reason. Fields
// may come in any order, and a repeated key overwrites the earlier value, except a "when" that
// does not parse.
std::vector<std::string> parse_failure_fields(RendererFailure& r, std::string_view text) {
    std::vector<std::string> reason;
    // The position moves one past each line end, so it passes text.size() after the last line and
    // the loop stops, whether or not the text ends with a newline.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(at, end - at));
        at = end + 1;
        if (line.empty()) continue;
        const std::size_t eq = line.find('=');
        const std::string_view key = eq == std::string_view::npos ? line : line.substr(0, eq);
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : trim(line.substr(eq + 1));
        auto text_field = [&](std::optional<std::string>& field) {
            field = value.empty() ? std::nullopt : std::optional<std::string>(value);
        };
        if (eq == std::string_view::npos) {
            reason.emplace_back(line);
        } else if (key == "when") {
            // An unreadable time keeps what the caller put there, the file's modification time.
            if (auto v = decimal<std::uint64_t>(value)) r.when = *v;
        } else if (key == "drew") {
            r.drew = decimal<std::uint64_t>(value);
        } else if (key == "tries") {
            // An existing record stands for at least one try, so a missing number, an unreadable
            // one or 0 becomes 1.
            r.tries = std::max<std::uint32_t>(decimal<std::uint32_t>(value).value_or(1), 1);
        } else if (key == "login") {
            r.login = value == "1";
        } else if (key == "adapter") {
            text_field(r.adapter);
        } else if (key == "driver") {
            text_field(r.driver);
        } else if (key == "drivers") {
            text_field(r.drivers);
        } else {
            // A line with an unknown key is kept whole as part of the reason, so a message such as
            // "error=5" is not lost.
            reason.emplace_back(line);
        }
    }
    return reason;
}

RendererFailure read_failure_text(RendererKind renderer, std::string_view text, std::uint64_t modified) {
    RendererFailure r;
    // Defaults for a file without a kind line: its first line then stays in the text and is read
    // as reason or field like the others.
    r.kind = renderer == RendererKind::OpenGl ? FailureKind::TooOld : FailureKind::Other;
    r.when = modified;
    const std::size_t nl = text.find('\n');
    if (auto kind = failure_kind_of(trim(text.substr(0, nl)))) {
        r.kind = *kind;
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    }
    std::vector<std::string> lines = parse_failure_fields(r, text);
    // The lines are joined by single spaces, so a reason spread over several lines comes back as
    // one.
    for (std::size_t i = 0; i < lines.size(); ++i) r.reason += (i ? " " : "") + lines[i];
    return r;
}

std::optional<std::uint64_t> file_modified_secs(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_mtime <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_mtime);
}

std::optional<RendererFailure> read_failure_file(RendererKind renderer, const fs::path& path) {
    std::optional<std::string> text = read_small(path);
    if (!text) return std::nullopt;
    // A file that names no time of its own is dated by its modification time or, failing that, by
    // now.
    return read_failure_text(renderer, *text, file_modified_secs(path).value_or(unix_now()));
}

void write_failure_file(const fs::path& path, const RendererFailure& record) {
    write_whole(path, failure_file_text(record));
}

void set_adapter_facts(std::optional<std::string> adapter, std::optional<std::string> driver) {
    std::lock_guard lock(cells().mutex);
    cells().adapter = std::move(adapter);
    cells().driver = std::move(driver);
}

namespace {
std::atomic<bool> g_with_session{false};  // process-wide: how this run was started
}  // namespace

void set_started_with_session(bool yes) {
    g_with_session.store(yes);
}

RendererFailure record_renderer_failure(FailureKind kind, std::string reason) {
    RendererFailure r;
    r.kind = kind;
    r.reason = std::move(reason);
    r.when = unix_now();
    // True only when the run came with the session and the machine had been up for less than
    // kBusyLoginMs, so a late start of the session does not count.
    r.login = g_with_session.load() && platform::uptime_ms() < kBusyLoginMs;
    std::lock_guard lock(cells().mutex);
    // The driver is copied only along with an adapter; if no adapter is known, the record carries
    // neither.
    if (cells().adapter) {
        r.adapter = cells().adapter;
        r.driver = cells().driver;
    }
    return r;
}

// Takes the renderer as a plain number, which may lie outside the four slots: the kind then still
// lands in the shared byte but no record is kept. Without a record the slot keeps its earlier one.
void note_renderer_failure(std::uint8_t renderer, FailureKind kind, std::optional<RendererFailure> record) {
    Cells& c = cells();
    std::lock_guard lock(c.mutex);
    const auto k = static_cast<std::uint8_t>(kind);
    if (renderer == static_cast<std::uint8_t>(RendererKind::OpenGl))
        c.opengl = k;
    else if (renderer == static_cast<std::uint8_t>(RendererKind::Llvmpipe))
        c.llvmpipe = k;
    else if (c.shared == kNoFailure)
        c.shared = k;
    if (renderer < 4 && record) c.slots[renderer] = std::move(record);
}

// The old file must be read before it is overwritten, since the new count builds on it. Without a
// data folder there is no previous record, so tries is 1 and only the memory cells change.
void update_renderer_markers_in(const std::optional<fs::path>& data, RendererKind renderer,
                                RendererFailure record) {
    std::optional<RendererFailure> previous;
    std::optional<fs::path> file;
    if (data) {
        file = renderer_marker_files_in(*data, renderer).second;
        previous = read_failure_file(renderer, *file);
    }
    // Filled before the comparison below, which needs the drivers of both records.
    if (!record.drivers) record.drivers = drivers_text(renderer);
    // Only two known and different texts count as a change; if either is missing, the count goes
    // on.
    const bool drivers_changed =
        previous && previous->drivers && record.drivers && *previous->drivers != *record.drivers;
    // Tries counts failures in a row on the same drivers: a file with tries=2 gives 3, but 1 after
    // a driver update. At the largest 32-bit value it stays put, as wrapping to 0 would make a
    // hopeless renderer look new.
    if (!previous || drivers_changed)
        record.tries = 1;
    else
        record.tries = previous->tries == std::numeric_limits<std::uint32_t>::max() ? previous->tries
                                                                                    : previous->tries + 1;
    if (file) write_whole(*file, failure_file_text(record));
    note_renderer_failure(static_cast<std::uint8_t>(renderer), record.kind, std::move(record));
}

void update_renderer_markers(RendererKind renderer, RendererFailure record) {
    update_renderer_markers_in(ipc::data_folder(), renderer, std::move(record));
}

void record_driver_stall_in(const std::optional<fs::path>& data, std::string_view renderer,
                            const std::string& reason) {
    // The renderer arrives as its display name, so it must equal the text from renderer_name
    // exactly. Any other name, the Direct3D ones included, records nothing.
    for (RendererKind kind : {RendererKind::OpenGl, RendererKind::Llvmpipe}) {
        if (renderer != renderer_name(kind)) continue;
        update_renderer_markers_in(data, kind, record_renderer_failure(FailureKind::FrozeInDriver, reason));
        return;
    }
}

void record_driver_stall(std::string_view renderer, const std::string& reason) {
    record_driver_stall_in(ipc::data_folder(), renderer, reason);
}

// Returns a copy made under the lock, so the caller can use it while another thread records a new
// failure.
std::optional<RendererFailure> last_failure(RendererKind renderer) {
    std::lock_guard lock(cells().mutex);
    return cells().slots[static_cast<std::size_t>(renderer)];
}

// Clears this run's memory only: the failure files stay, and so do the adapter and driver facts.
void forget_run_failures() {
    std::lock_guard lock(cells().mutex);
    cells().slots = {};
    cells().opengl = cells().llvmpipe = cells().shared = kNoFailure;
}

std::uint8_t failure_cell(RendererKind renderer) {
    std::lock_guard lock(cells().mutex);
    if (renderer == RendererKind::OpenGl) return cells().opengl;
    if (renderer == RendererKind::Llvmpipe) return cells().llvmpipe;
    return cells().shared;
}

// Builds a text that is later compared for equality, so it must not depend on directory order: the
// set sorts the cards and drops identical ones. A card gives, say, "i915 (0x8086:0x1234)",
// followed by "; kernel " and the release, so a kernel update also counts as a driver change.
std::optional<std::string> gpu_drivers_text(const fs::path& drm, std::string_view kernel) {
    std::set<std::string> seen;
    std::error_code ec;
    // The error-code forms do not throw: a missing folder gives no entries, and an error midway
    // ends the loop with the cards found so far.
    for (fs::directory_iterator it(drm, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // card0, card1: not their connectors (card0-HDMI-A-1).
        if (!name.starts_with("card") || name.find('-') != std::string::npos) continue;
        const fs::path device = it->path() / "device";
        std::error_code link_ec;
        // The link's last path part is the driver's name; if the link cannot be read, the name is
        // empty and "unknown driver" stands in.
        const std::string driver = fs::read_symlink(device / "driver", link_ec).filename().string();
        auto id = [&](const char* file) { return std::string(trim(read_small(device / file).value_or(""))); };
        std::string text = driver.empty() ? "unknown driver" : driver;
        const std::string vendor = id("vendor"), product = id("device");
        if (!vendor.empty() || !product.empty()) text += " (" + vendor + ":" + product + ")";
        seen.insert(text);
    }
    // The kernel alone says nothing of the graphics driver, so without a card there is no text at
    // all.
    if (seen.empty()) return std::nullopt;
    std::string out;
    for (const std::string& s : seen) out += (out.empty() ? "" : "; ") + s;
    if (!kernel.empty()) out += "; kernel " + std::string(kernel);
    return out;
}

// Takes the word after "Mesa " up to a space, tab or closing bracket: "4.5 Mesa 1.2.3 (abc)" gives
// "Mesa 1.2.3". A version text without that word gives none.
std::optional<std::string> mesa_version_text(std::string_view gl_version) {
    const std::size_t at = gl_version.find("Mesa ");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = gl_version.substr(at + 5);
    rest = rest.substr(0, rest.find_first_of(" \t)"));
    if (rest.empty()) return std::nullopt;
    return "Mesa " + std::string(rest);
}

// Llvmpipe is part of Mesa, so its version stands for the driver, and it is known only once
// set_adapter_facts has supplied one. This branch takes the cells' mutex, so callers must not hold
// it.
std::optional<std::string> drivers_text(RendererKind renderer) {
    if (renderer == RendererKind::Llvmpipe) {
        std::lock_guard lock(cells().mutex);
        return cells().driver ? mesa_version_text(*cells().driver) : std::nullopt;
    }
    // Read once per process, so a driver or kernel changed while the program runs shows only after
    // the next start.
    static const std::optional<std::string> text = gpu_drivers_text("/sys/class/drm", kernel_release());
    return text;
}

}  // namespace kzo::app
