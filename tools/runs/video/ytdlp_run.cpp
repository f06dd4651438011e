/*
 * Runs yt-dlp once and reports how it went: stopped, not started, or ended with the files,
 * messages and exit code collected. run_ytdlp starts the child in the helper slot, then
 * read_output passes its lines to handle_line on the calling thread while up to three watcher
 * threads poll file sizes or the part server. Both sides change the shown progress through
 * RunState updates and share the post-processed file's path under a mutex in RunResults. The
 * watchers are joined before end_of_run takes the results.
 */
#include "tools/runs/video/ytdlp_run.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "json/reader.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "tools/runs/run_files.hpp"
#include "tools/runs/video/ytdlp_args.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The child is swapped out and destroyed with the mutex held, so the next holder finds the slot
// empty and the old child's destructor finished. The caller must not hold the slot's mutex
// already.
void release_helper_slot(HelperSlot& slot) {
    std::optional<HelperChild> child;
    std::lock_guard lock(slot.mutex);
    child.swap(slot.child);
    child.reset();
}

std::optional<std::vector<std::string>> chosen_stream_ids(const std::optional<std::string>& chosen) {
    if (!chosen) return std::nullopt;
    std::string_view text = platform::trim_ascii_whitespace(*chosen);
    if (text.empty()) return std::nullopt;
    text = text.substr(0, text.find_first_of(" \t"));
    std::vector<std::string> ids;
    // For "137+140 rest" the text is now "137+140": the first turn takes "137", the second finds
    // no plus and takes "140". The last turn takes whatever remains, so the list has at least one
    // entry, and "137+" gives "137" and an empty id.
    while (true) {
        std::size_t plus = text.find('+');
        ids.emplace_back(text.substr(0, plus));
        if (plus == text.npos) break;
        text.remove_prefix(plus + 1);
    }
    return ids;
}

namespace {

// Compared component by component ("/v/." is "/v").
bool same_folder(const fs::path& a, const fs::path& b) {
    // Appending an empty component ends both paths in a slash before normalising, so "/v" and
    // "/v/." both become "/v/". Only the text is compared: symbolic links aren't resolved, and a
    // relative path doesn't match its absolute form.
    return (a / "").lexically_normal() == (b / "").lexically_normal();
}

}  // namespace

bool is_output_file(const fs::path& path, const std::vector<std::string>& args) {
    std::optional<OutputStem> out = output_stem(args);
    if (!out || !same_folder(path.parent_path(), out->folder)) return false;
    const std::string name = path.filename().string();
    // The dot belongs to the prefix: with the stem "Talk", "Talk.mp4" and "Talk.f137.mp4" pass,
    // but "Talk 2.mp4" doesn't.
    return platform::is_valid_utf8(name) && name.starts_with(out->stem + ".") && name.find('/') == name.npos;
}

std::vector<fs::path> chapter_files_of(std::string_view rest, const std::vector<std::string>& args) {
    std::vector<fs::path> files;
    auto parsed = json::parse(platform::trim_ascii_whitespace(rest));
    if (!parsed || !parsed->is_array()) return files;
    // One entry that isn't a string voids the whole list, whereas a path in another folder or of
    // another stem is skipped by itself further down.
    for (const json::Value& v : *parsed->if_array())
        if (!v.is_string()) return files;
    std::optional<OutputStem> out = output_stem(args);
    if (!out) return files;
    for (const json::Value& v : *parsed->if_array()) {
        fs::path path(*v.if_string());
        std::string name = path.filename().string();
        if (!same_folder(path.parent_path(), out->folder)) continue;
        if (!platform::is_valid_utf8(name) || !name.starts_with(out->stem + " - ")) continue;
        files.push_back(path);
    }
    return files;
}

namespace {

// What the reader collects during one run.
struct RunResults {
    // This, final_file and chosen_format are touched by the reading thread alone, so they need no
    // mutex.
    std::vector<fs::path> chapter_files;
    std::optional<fs::path> final_file;
    std::optional<std::string> chosen_format;
    std::mutex processed_mutex;
    std::optional<fs::path> processed_file;  // the watcher's copy is taken under the mutex
    // Set together with processed_file by an M line and cleared by an F line, so at the end it
    // names a temporary file that no later F line replaced.
    std::optional<fs::path> last_processed;
};

// Holds references into run_ytdlp's frame and its caller's, so it must not outlive that call.
// tally and part may be null.
struct ReadContext {
    const YtdlpRun& run;
    RunState& state;
    ProgressTally* tally;
    RunControl& control;
    bool live;
    RunResults& results;
    const PartRecord* part;
};

// The outcome is read and the live flags are raised inside one update callback. After a stop the
// flags stay as they were. The phase returns to Downloading either way, which also makes
// processed_file_watch leave the progress alone.
void mark_file_made(ReadContext& c) {
    bool stopped = false;
    c.state.update([&](VideoProgress& p) {
        p.phase = RunPhase::Downloading;
        stopped = std::holds_alternative<RunStopped>(p.outcome);
        if (c.live && !stopped) {
            c.control.file_made.exchange(true);
            c.control.finishing.exchange(true);
        }
    });
}

// Lines without a marker are ignored. The order of lines matters: an M line is judged by the
// formats of the latest Q line, so it has no effect before one has come.
void handle_line(ReadContext& c, std::string_view raw) {
    std::optional<MarkerLine> marker = marker_line(raw);
    if (!marker) return;
    const std::string rest(platform::trim_ascii_whitespace(marker->rest));
    switch (marker->kind) {
        case 'F': {
            // Only a file of the stem in the output folder is ever taken (and later renamed or removed).
            if (!is_output_file(fs::path(rest), c.run.args)) break;
            c.results.final_file = fs::path(rest);
            {
                // processed_file_watch reads processed_file from its own thread, hence the mutex.
                std::lock_guard lock(c.results.processed_mutex);
                c.results.processed_file.reset();
                c.results.last_processed.reset();
            }
            mark_file_made(c);
            break;
        }
        case 'C':
            for (fs::path& p : chapter_files_of(rest, c.run.args))
                c.results.chapter_files.push_back(std::move(p));
            break;
        case 'Q':
            if (c.tally) c.tally->requested = rest.empty() ? std::nullopt : std::optional<std::string>(rest);
            // A blank Q line is stored as an empty string, which chosen_stream_ids later treats as
            // no choice.
            c.results.chosen_format = rest;
            break;
        case 'P':
            if (c.tally)
                c.state.update([&](VideoProgress& p) { apply_progress_line(marker->rest, *c.tally, p); });
            break;
        case 'M': {
            auto ids = chosen_stream_ids(c.results.chosen_format);
            // A single stream such as "22" has nothing to be joined with, so the phase changes
            // only for two ids or more, as in "137+140".
            if (!ids || ids->size() < 2 || !is_output_file(fs::path(rest), c.run.args)) break;
            {
                std::lock_guard lock(c.results.processed_mutex);
                c.results.processed_file = processing_temp_name(fs::path(rest));
                c.results.last_processed = c.results.processed_file;
            }
            c.state.update([](VideoProgress& p) { p.phase = RunPhase::Finishing; });
            break;
        }
        default:
            break;
    }
}

// Every 250 ms: the post-processed file's size against the bytes downloaded.
void processed_file_watch(std::atomic<bool>& done, RunResults& results, RunState& state) {
    std::optional<fs::path> watched;
    while (!done.load()) {
        {
            std::lock_guard lock(results.processed_mutex);
            // The watcher keeps its last path even after an F line has cleared the shared one; the
            // phase check below then holds back the updates.
            if (results.processed_file) watched = results.processed_file;
        }
        struct stat st {};
        // The file is looked up after the mutex is released, so a slow disk doesn't hold up the
        // reading thread. While the file doesn't exist yet, the turn changes nothing.
        if (watched && ::stat(watched->c_str(), &st) == 0) {
            state.update([&](VideoProgress& p) {
                // Without downloaded bytes the division below would have a zero divisor.
                if (p.phase == RunPhase::Downloading || p.bytes_done == 0) return;
                // With 200 MB downloaded, 50 MB written gives 0.25. At 210 MB the ratio would pass
                // 1, so it is held at 0.99.
                double fraction =
                    std::min(static_cast<double>(st.st_size) / static_cast<double>(p.bytes_done), 0.99);
                // Within one finishing phase the fraction never goes back, even if the file
                // shrinks.
                if (p.phase == RunPhase::FinishingKnown && p.phase_fraction)
                    fraction = std::max(fraction, *p.phase_fraction);
                p.phase = RunPhase::FinishingKnown;
                p.phase_fraction = fraction;
            });
        }
        // Five short sleeps instead of one long one, so that the join in read_output waits about
        // 50 ms rather than 250.
        for (int i = 0; i < 5 && !done.load(); ++i) std::this_thread::sleep_for(50ms);
    }
}

// A live recording's partial files, listed once a second.
void partial_files_watch(std::atomic<bool>& done, const OutputStem& out,
                         const std::vector<PartFile>& at_start, RunState& state) {
    auto was_there = [&](const fs::path& p) {
        return std::any_of(at_start.begin(), at_start.end(), [&](const PartFile& f) { return f.path == p; });
    };
    for (int tick = 0; !done.load(); ++tick) {
        // Ten turns of 100 ms make up the second between listings, while done is still checked on
        // each turn.
        if (tick % 10 == 0) {
            std::vector<PartFile> parts = leftover_part_files(out.folder, out.stem);
            // An empty listing leaves the last sum standing instead of dropping it to zero.
            if (!parts.empty()) {
                std::uint64_t sum = 0;
                bool seen = false;
                for (const PartFile& f : parts) {
                    sum += f.size;
                    // A file counts once it holds bytes or if it wasn't there at the start; an
                    // empty leftover of an earlier run doesn't.
                    seen = seen || f.size > 0 || !was_there(f.path);
                }
                state.update([&](VideoProgress& p) {
                    p.partial_bytes = sum;
                    p.partial_seen = p.partial_seen || seen;
                });
            }
        }
        std::this_thread::sleep_for(100ms);
    }
}

struct PartCount {
    std::uint64_t done = 0;
    double speed = 0;
};

// The part server's bytes passed to ffmpeg, the speed over the last 2 s.
PartCount from_server(PartServerState& server) {
    using clock = std::chrono::steady_clock;
    const auto now = clock::now();
    const std::uint64_t count = server.bytes_sent.load();
    std::lock_guard lock(server.samples_mutex);
    auto& samples = server.speed_samples;
    samples.emplace_back(now, count);
    // The sample just added has age zero and survives this, so front() below is valid even on the
    // first call.
    std::erase_if(samples, [&](const auto& s) { return now - s.first > std::chrono::seconds(2); });
    const double age = std::chrono::duration<double>(now - samples.front().first).count();
    const double grown = static_cast<double>(count - std::min(count, samples.front().second));
    // With 3,000,000 bytes in the oldest sample and 5,000,000 now, 2 s later, the speed is
    // 1,000,000 bytes a second. Samples spanning less than 0.4 s give 0, which also avoids a
    // division by zero on the first call.
    return PartCount{count, age < 0.4 ? 0 : grown / age};
}

// Every 250 ms the run's progress from the part server, or from yt-dlp's partial files without one.
void part_server_watch(std::atomic<bool>& done, const PartRecord& part, const std::vector<std::string>& args,
                       RunState& state) {
    std::optional<OutputStem> out = output_stem(args);
    std::optional<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> noted;
    double speed = 0;
    while (!done.load()) {
        PartCount count;
        if (part.server) {
            count = from_server(*part.server->state());
        } else if (out) {
            for (const PartFile& f : leftover_part_files(out->folder, out->stem)) count.done += f.size;
            const auto now = std::chrono::steady_clock::now();
            if (!noted) {
                noted.emplace(now, count.done);
            } else if (now - noted->first >= std::chrono::seconds(1)) {
                // Measured over at least a second although the loop turns every 250 ms; in
                // between, the last speed is shown again. The min keeps the unsigned subtraction
                // from wrapping when the files have shrunk.
                const double grown = static_cast<double>(count.done - std::min(count.done, noted->second));
                speed = grown / std::chrono::duration<double>(now - noted->first).count();
                noted.emplace(now, count.done);
            }
            count.speed = speed;
        }
        if (part.server || out)
            state.update([&](VideoProgress& p) {
                p.bytes_done = count.done;
                p.speed = count.speed;
                const std::uint64_t expected = part.expected_size.value_or(0);
                // The total stays above the bytes done, so the progress can't look complete before
                // the run ends. With 1000 expected and 500 done it is 1000; with 2000 done it is
                // 2000 / 0.999, cut to 2002, plus 1, so 2003. Without an expected size the second
                // form is used throughout.
                p.total = part.expected_size &&
                                  0.999 * static_cast<double>(expected) > static_cast<double>(count.done)
                              ? expected
                              : static_cast<std::uint64_t>(static_cast<double>(count.done) / 0.999) + 1;
            });
        for (int i = 0; i < 5 && !done.load(); ++i) std::this_thread::sleep_for(50ms);
    }
}

void read_output(HelperChild& child, ReadContext& c, const std::optional<OutputStem>& watch,
                 const std::vector<PartFile>& at_start) {
    std::atomic<bool> done{false};
    {
        std::jthread processed([&] { processed_file_watch(done, c.results, c.state); });
        std::optional<std::jthread> partial;
        if (watch) partial.emplace([&] { partial_files_watch(done, *watch, at_start, c.state); });
        std::optional<std::jthread> served;
        if (c.part) served.emplace([&] { part_server_watch(done, *c.part, c.run.args, c.state); });
        while (std::optional<HelperLine> line = child.next_line()) handle_line(c, line->text);
        // This must come before the block ends: the jthread destructors join there, and the
        // watchers look at this flag alone, so they would never return.
        done.store(true);
    }
    if (child.gave_up()) {
        log_helper_line("yt-dlp");
        c.state.add_log(std::string(
            i18n::translate("yt-dlp ended, but a program it started kept its output open: not waited for")));
    }
}

YtdlpOutcome end_of_run(ReadContext& c, HelperSlot& slot, std::optional<int> exit_code,
                        std::string wait_error) {
    bool stopped = false;
    c.state.update([&](VideoProgress& p) {
        p.partial_bytes = 0;
        p.partial_seen = false;
        // A stop normally discards the results, but a live run that was already finishing and has
        // named its final file counts as ended, so that the file is still reported.
        stopped = std::holds_alternative<RunStopped>(p.outcome) &&
                  !(c.live && c.control.finishing.load() && c.results.final_file);
        if (!stopped && c.live) {
            if (c.results.final_file) c.control.file_made.exchange(true);
            c.control.finishing.exchange(true);
        }
    });
    if (stopped) return YtdlpStopped{};
    YtdlpEnded ended;
    {
        // The child is the one run_ytdlp put in the slot: only this thread empties it.
        std::lock_guard lock(slot.mutex);
        // The message first: it waits for the error output to be read to its end.
        ended.error = proc_error_message(error_line_text(*slot.child));
        ended.message = engine::run_error_log_text(*ended.error);
        ended.warnings = slot.child->warnings();
    }
    ended.chapter_files = std::move(c.results.chapter_files);
    ended.final_file = c.results.final_file;
    ended.chosen_format = c.results.chosen_format;
    ended.processed_file = c.results.last_processed;
    ended.exit_code = exit_code;
    ended.wait_error = std::move(wait_error);
    return ended;
}

}  // namespace

YtdlpOutcome run_ytdlp(const YtdlpRun& run, RunState& state, HelperSlot& slot, ProgressTally* tally,
                       RunControl& control, bool live, const PartRecord* part) {
    std::optional<OutputStem> watch;
    std::vector<PartFile> at_start;
    bool live_refusal = false;
    state.update([&](VideoProgress& p) {
        live_refusal = p.fetch_refusal && p.fetch_refusal->kind == FetchRefusal::Kind::Live;
    });
    // Listed before the child starts, so that partial_files_watch can tell earlier leftovers from
    // new files. Without a live refusal or an output stem, watch stays empty and that watcher
    // isn't started.
    if (live_refusal && (watch = output_stem(run.args)))
        at_start = leftover_part_files(watch->folder, watch->stem);

    HelperChild* child = nullptr;
    {
        // Held from the stop check until the child is in the slot: a stop requested under this
        // mutex is either seen here or finds the child there.
        std::lock_guard lock(slot.mutex);
        if (run_stopped(state) || control.stop_requested.load()) return YtdlpStopped{};
        auto command = ytdlp_common_args(run.settings, run.ytdlp, run.args, run.info_file, run.page);
        if (!command) return YtdlpNotStarted{proc_error_message(command.error())};
        // yt-dlp's ffmpeg reaches the part server directly, never through a proxy.
        if (part && part->server) command->set_env("no_proxy", "127.0.0.1,localhost");
        HelperOptions options;
        options.line_limit = kYtdlpLineLimit;
        auto started = spawn_helper(*command, "yt-dlp", options);
        if (!started) return YtdlpNotStarted{proc_error_message(started.error())};
        slot.child.reset();
        slot.child.emplace(std::move(*started));
        // Used without the mutex while the output is read, so the slot must keep this child until
        // end_of_run is done.
        child = &*slot.child;
    }
    RunResults results;
    ReadContext context{run, state, tally, control, live, results, part};
    state.update([](VideoProgress& p) { p.phase = RunPhase::Downloading; });
    read_output(*child, context, watch, at_start);
    // Waited for after the output is read to its end; the other way round, a child blocked on a
    // full pipe might never exit.
    auto waited = child->wait();
    std::this_thread::sleep_for(50ms);
    std::optional<int> code;
    std::string wait_error;
    if (!waited)
        wait_error = waited.error().text;
    else if (waited->exit_code)
        code = waited->exit_code;
    else
        code = 128 + waited->term_signal.value_or(0);
    return end_of_run(context, slot, code, std::move(wait_error));
}

}  // namespace kzo::tools
