/*
 * Decides which OpenGL draws the window and remembers failures between starts in small files.
 * renderer_passed_over turns a leftover start marker into a failure record and weighs that
 * record's age; plan_renderers makes an order of the two answers, or of an override.
 * arm_first_frame_watch starts a polling thread that note_first_frame or end_first_frame_watch
 * stops; if neither comes in time, the thread records the failure and starts the program again.
 * The watch and its callers share a process-wide pair of atomics.
 */
#include "app/ui/main/start/renderer_choice.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <thread>

#include "crash/client.hpp"
#include "crash/logging.hpp"
#include "platform/freeze_watch.hpp"
#include "platform/fs_helpers.hpp"
#include "platform/known_folders.hpp"
#include "platform/log.hpp"
#include "platform/process.hpp"
#include "platform/text.hpp"

namespace kzo::ui {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "kzo_app::renderer";
// In the order of FailureReason, since positions are cast to and from the enum. The names are also
// what the failure files hold: a renamed one makes existing records unreadable.
constexpr std::string_view kReasonNames[] = {"NoAdapter", "NoFirstFrame",  "EndedEarly",      "LostTwice",
                                             "TooOld",    "FrozeInDriver", "CrashedInDriver", "Other"};

// The whole text must be a number that fits: "", "12x" and an overflowing value give none.
std::optional<std::int64_t> read_int(std::string_view text) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// The record is read back line by line, so a break inside a value would shift or cut the fields
// after it.
std::string one_line(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<RendererFailure> read_failure(const fs::path& file) {
    auto bytes = platform::read_file(file);
    if (!bytes) return std::nullopt;
    return parse_renderer_record(*bytes);
}

// The error code overload keeps a missing file or a failed removal from throwing.
void remove_quietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

// The first-frame watch's shared state: the attempt that runs and whether it drew.
struct WatchState {
    // Raised by each arming and by end_first_frame_watch; a watch thread goes on only while its
    // own number is current.
    std::atomic<std::uint64_t> attempt{0};
    std::atomic<bool> drawn{false};
};
WatchState& watch_state() {
    static WatchState s;
    return s;
}

// For example "text (EndedEarly, 3 starts in a row)"; the count is left out for a single try.
std::string describe(const RendererFailure& f) {
    return f.text + " (" + std::string(failure_reason_name(f.reason)) + (f.adapter ? ", " + *f.adapter : "") +
           (f.tries > 1 ? ", " + std::to_string(f.tries) + " starts in a row" : "") + ")";
}

}  // namespace

std::string_view draw_kind_label(DrawKind kind) {
    return kind == DrawKind::Mesa ? "OpenGL (Mesa's llvmpipe)" : "OpenGL";
}

MarkerFiles renderer_marker_files(const fs::path& folder, DrawKind kind) {
    if (kind == DrawKind::Mesa) return {folder / "llvmpipe-starting", folder / "llvmpipe-failed.txt"};
    return {folder / "opengl-starting", folder / "opengl-unfit.txt"};
}

std::string_view failure_reason_name(FailureReason reason) {
    return kReasonNames[static_cast<std::size_t>(reason)];
}

std::string renderer_record_text(const RendererFailure& f) {
    std::string out = std::string(failure_reason_name(f.reason)) + "\n" + one_line(f.text) + "\n";
    out += "when=" + std::to_string(f.when) + "\ntries=" + std::to_string(f.tries) + "\n";
    if (f.drew) out += "drew=" + std::to_string(*f.drew) + "\n";
    if (f.adapter) out += "adapter=" + one_line(*f.adapter) + "\n";
    return out;
}

std::optional<RendererFailure> parse_renderer_record(std::string_view text) {
    std::vector<std::string_view> lines;
    // Empty lines are kept, so a record with an empty text still has its second line; the final
    // line break adds none.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // The reason and the text are required. A file without both, or with an unknown reason, counts
    // as no record.
    if (lines.size() < 2) return std::nullopt;
    RendererFailure f;
    const auto* name = std::ranges::find(kReasonNames, lines[0]);
    if (name == std::end(kReasonNames)) return std::nullopt;
    f.reason = static_cast<FailureReason>(name - std::begin(kReasonNames));
    f.text = std::string(lines[1]);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // Taken before the number is parsed, because a driver's name is usually no number and the
        // loop would skip the line.
        if (line.substr(0, eq) == "adapter") f.adapter = std::string(line.substr(eq + 1));
        auto value = read_int(line.substr(eq + 1));
        if (!value) continue;
        const std::string_view key = line.substr(0, eq);
        if (key == "when") f.when = *value;
        // A count below 1 keeps the default of 1. The cap fits 32 bits and leaves room for the
        // next failure's + 1.
        if (key == "tries" && *value > 0)
            f.tries = static_cast<std::uint32_t>(std::min<std::int64_t>(*value, 1 << 30));
        if (key == "drew") f.drew = *value;
    }
    return f;
}

void record_renderer_failure(const fs::path& folder, DrawKind kind, RendererFailure failure) {
    const MarkerFiles files = renderer_marker_files(folder, kind);
    // The count goes on from the file: a record with tries=2 becomes 3, whatever the caller
    // passed. The other fields come from the new failure, so an earlier drew time is dropped and
    // the days count anew.
    if (auto earlier = read_failure(files.failed)) failure.tries = earlier->tries + 1;
    (void)platform::write_text_file(files.failed, renderer_record_text(failure));
}

bool renderer_passed_over(const fs::path& folder, DrawKind kind, std::int64_t now) {
    const MarkerFiles files = renderer_marker_files(folder, kind);
    const std::string label(draw_kind_label(kind));
    std::error_code ec;
    // Handled before the record is read, so that a start that just died counts in this decision:
    // its record has when = now and no drew time, which leads to true below.
    if (fs::exists(files.starting, ec)) {
        const std::string text = "the last start with " + label + " ended before its first frame";
        log::warn(kTarget, label + ": " + text + "; passed over");
        RendererFailure ended{FailureReason::EndedEarly, text, now, 1, {}, {}};
        // The marker holds what the start was drawing with.
        if (auto bytes = platform::read_file(files.starting); bytes && bytes->starts_with("adapter=")) {
            // 8 is the length of "adapter=".
            std::string adapter = bytes->substr(8);
            while (!adapter.empty() && (adapter.back() == '\n' || adapter.back() == '\r')) adapter.pop_back();
            ended.adapter = adapter;
        }
        record_renderer_failure(folder, kind, ended);
        // Removed once recorded, else the next start would count the same death again.
        remove_quietly(files.starting);
    }
    std::optional<RendererFailure> record = read_failure(files.failed);
    if (!record) return false;
    // Must come before the next test, which also accepts a drew time but keeps the file.
    if (record->drew && now - *record->drew >= kForgetSeconds) {
        log::info(kTarget, label + " drew without failing for 30 days: its failure is forgotten");
        remove_quietly(files.failed);
        return false;
    }
    // The file stays while the renderer is tried again, so another failure continues the count:
    // tries=2 from eight days ago returns false here and becomes 3 if it fails.
    if (record->drew || now - record->when >= kPassedOverSeconds) {
        const std::string why =
            record->drew ? "it drew when tried again" : "its time to be passed over is up";
        log::info(kTarget, label + " failed here before (" + describe(*record) + "), tried again: " + why);
        return false;
    }
    log::info(kTarget, label + " failed here before (" + describe(*record) + ")");
    return true;
}

std::optional<std::string> renderer_override(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // "/renderer", "-renderer" and "--Renderer" all match.
        const std::size_t start = arguments[i].find_first_not_of("/-");
        if (start == std::string::npos || platform::to_ascii_lower(arguments[i].substr(start)) != "renderer")
            continue;
        // Without a value after it the environment is asked; a blank value instead ends the search
        // with none.
        if (i + 1 >= arguments.size()) break;
        if (platform::trim_unicode_space(arguments[i + 1]).empty()) return std::nullopt;
        return arguments[i + 1];
    }
    std::optional<std::string> env = platform::env_var("KZO_RENDERER");
    if (!env || !platform::is_valid_utf8(*env) || platform::trim_unicode_space(*env).empty())
        return std::nullopt;
    return env;
}

std::optional<DrawKind> parse_renderer_name(std::string_view name) {
    const std::string n = platform::to_ascii_lower(platform::trim_unicode_space(name));
    if (n == "gl" || n == "opengl") return DrawKind::OpenGl;
    if (n == "llvmpipe" || n == "mesa" || n == "software") return DrawKind::Mesa;
    return std::nullopt;
}

RendererPlan plan_renderers(const std::optional<std::string>& override_name, bool opengl_passed_over,
                            bool mesa_passed_over, const std::string& opengl_failure) {
    RendererPlan plan;
    if (override_name) {
        // A known name ignores the failure records and leaves guarded empty and automatic false.
        // OpenGL still has Mesa behind it, Mesa stands alone, and an unknown name falls through to
        // the automatic choice.
        if (auto kind = parse_renderer_name(*override_name)) {
            plan.order = *kind == DrawKind::Mesa ? std::vector{DrawKind::Mesa}
                                                 : std::vector{DrawKind::OpenGl, DrawKind::Mesa};
            plan.reason = "the testing override (/renderer, KZO_RENDERER)";
            return plan;
        }
        log::warn(kTarget, "unknown renderer " + *override_name + " (here: opengl, llvmpipe): not used");
    }
    plan.automatic = true;
    // OpenGL is left out only when it alone is passed over.
    if (opengl_passed_over && !mesa_passed_over) {
        plan.order = {DrawKind::Mesa};
        plan.reason = "OpenGL can't draw KZO here: " + opengl_failure;
    } else {
        // Both failed before: the system's driver is tried again rather than no window at all.
        plan.order = {DrawKind::OpenGl, DrawKind::Mesa};
        plan.guarded = {DrawKind::OpenGl};
        plan.reason = "the default here";
    }
    return plan;
}

void arm_first_frame_watch(const std::optional<fs::path>& folder, DrawKind kind,
                           std::chrono::milliseconds limit) {
    WatchState& s = watch_state();
    // fetch_add returns the old number, so + 1 is this attempt's own. An older watch thread sees
    // the change at its next poll and leaves.
    const std::uint64_t attempt = s.attempt.fetch_add(1) + 1;
    s.drawn.store(false);
    // A steady clock, so that setting the system time can't shorten or stretch the limit.
    const auto armed = std::chrono::steady_clock::now();
    // Everything is captured by value, since the detached thread outlives this call.
    std::thread([folder, kind, limit, attempt, armed] {
        WatchState& w = watch_state();
        while (!w.drawn.load() && w.attempt.load() == attempt) {
            if (std::chrono::steady_clock::now() - armed >= limit) {
                const std::string text =
                    std::string(draw_kind_label(kind)) + " drew no first frame within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s (" +
                    std::to_string(platform::uptime_ms() / 1000) + " s after start)";
                if (folder) {
                    record_renderer_failure(
                        *folder, kind,
                        RendererFailure{FailureReason::NoFirstFrame, text, unix_now(), 1, {}, {}});
                    // The failure is on record now; a marker left behind would be counted as a
                    // second one, EndedEarly, at the next start.
                    remove_quietly(renderer_marker_files(*folder, kind).starting);
                }
                // Does not return, so the loop ends with the process.
                relaunch_with_renderer(text);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }).detach();
}

void note_first_frame(const std::optional<fs::path>& folder, DrawKind kind) {
    WatchState& s = watch_state();
    // Only the first call after an arming gets past here. The flag is set before the folder is
    // looked at, so the watch stops without a folder too.
    if (s.drawn.exchange(true)) return;
    if (!folder) return;
    for (DrawKind k : {DrawKind::OpenGl, DrawKind::Mesa})
        remove_quietly(renderer_marker_files(*folder, k).starting);
    const MarkerFiles files = renderer_marker_files(*folder, kind);
    // With the file gone, a later failure starts again at one try.
    if (auto record = read_failure(files.failed)) {
        log::info(kTarget, std::string(draw_kind_label(kind)) + " drew its first frame again: its failure (" +
                               std::string(failure_reason_name(record->reason)) + ") is forgotten");
        remove_quietly(files.failed);
    }
}

bool first_frame_done() {
    return watch_state().drawn.load();
}

// Changes the number but not drawn, so first_frame_done keeps its answer.
void end_first_frame_watch() {
    watch_state().attempt.fetch_add(1);
}

void relaunch_with_renderer(const std::string& text) {
    log::warn(kTarget, text + ": starting KZO again");
    std::error_code ec;
    // The link names the running executable. If it can't be read nothing is started, but this
    // process still ends.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    bool started = false;
    if (!ec) {
        platform::ProcessSpec spec;
        spec.program = self.string();
        spec.args = {"/updated"};
        // An unset variable, and no "/renderer" among the arguments, let the new process choose by
        // the failure files instead of repeating an override.
        spec.environment.push_back({"KZO_RENDERER", std::nullopt});
        started = platform::start_detached(spec).has_value();
    }
    if (!started) log::error(kTarget, "KZO couldn't start again");
    if (auto client = crash::current_crash_client()) crash::announce_closing(*client);
    // _exit runs no exit handlers or static destructors, so the logs must be flushed by hand
    // first.
    crash::flush_logs(1);
    ::_exit(0);
}

}  // namespace kzo::ui
