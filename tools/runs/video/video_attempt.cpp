/*
 * Carries one download try from the page's information to an AttemptOutcome. The steps hand their
 * results on in a Prepared, and those that may end the try return an optional outcome: a value
 * ends it, nullopt means go on. AttemptShared holds references, so a cookie decision made here is
 * seen by the caller after the try. Order matters: the look-up settles the cookies before the
 * argument lists are built, and the fit for live streams comes after the program's own fetch,
 * which may be what finds the stream to be live. After the slow steps the run is asked whether it
 * was stopped, before their errors are judged.
 */
#include "tools/runs/video/video_attempt.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/net/addresses/url.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/scratch.hpp"
#include "tools/runs/format_info.hpp"
#include "tools/runs/live_leftovers.hpp"
#include "tools/runs/lookups.hpp"
#include "tools/runs/made_file.hpp"
#include "tools/runs/media_probe.hpp"
#include "tools/runs/recordings.hpp"
#include "tools/runs/run_files.hpp"
#include "tools/runs/service_hosts.hpp"
#include "tools/runs/video/cut_part_step.hpp"
#include "tools/runs/video/own_fetch_step.hpp"
#include "tools/runs/video/ytdlp_args.hpp"
#include "tools/video/choices.hpp"
#include "tools/video/info_reader.hpp"
#include "tools/video/sound_language.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Counted from the look-up's own start, not from this try's: one begun 150 s earlier is waited for
// 40 s at most.
constexpr auto kFirstLookupFor = 190s;

// Selector and label must both match: an entry that kept its selector under another label counts
// as gone.
bool offers(const std::vector<Choice>& choices, const FirstLookup& first) {
    return std::any_of(choices.begin(), choices.end(), [&](const Choice& c) {
        return c.selector == first.selector && c.label == first.label;
    });
}

// The chosen entry may come from the height choices, the choices without a language or those of
// one sound language, so it is looked for in each until one list has it.
bool still_offered(const VideoInfo& info, const FirstLookup& first) {
    if (offers(add_height_choices(info, first.choice_flag), first)) return true;
    if (offers(offered_choices(info, first.choice_flag, std::nullopt), first)) return true;
    for (const AudioLanguage& language : audio_languages(info))
        if (offers(offered_choices(info, first.choice_flag, language.language), first)) return true;
    return false;
}

// The pointer leads into `v` and is good only while that value lives unchanged. A missing key and
// a value that isn't a string both give null.
const std::string* text_of(const json::Value& v, std::string_view key) {
    const json::Value* m = v.find(key);
    return m ? m->if_string() : nullptr;
}

// Missing and non-numeric members count as 0, so a picture without a width gets area 0 and ranks
// last among equals.
double number_of(const json::Value& v, std::string_view key) {
    const json::Value* m = v.find(key);
    return m ? m->as_f64().value_or(0) : 0;
}

// An absent or different "availability" counts as not needing an account. look_up uses this to
// leave cookies_used off for pages that do need one.
bool needs_account(const json::Value& info) {
    const std::string* a = info.is_object() ? text_of(info, "availability") : nullptr;
    return a && (*a == "private" || *a == "needs_auth" || *a == "premium_only" || *a == "subscriber_only");
}

std::size_t chapter_count(const json::Value& info) {
    const json::Value* c = info.find("chapters");
    return c && c->is_array() ? c->if_array()->size() : 0;
}

// Compares whole elements: "--no-embed-chapters" doesn't count as "--embed-chapters".
bool has_arg(const std::vector<std::string>& args, std::string_view a) {
    return std::find(args.begin(), args.end(), a) != args.end();
}

// The attempt's information file, removed when the attempt returns.
struct InfoFile {
    fs::path path;
    InfoFile() = default;
    // A copy would remove the file at its own end while the other still names it.
    InfoFile(const InfoFile&) = delete;
    InfoFile& operator=(const InfoFile&) = delete;
    ~InfoFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

// The path is set only after a successful write, so after a failure the destructor has nothing to
// remove. Here nullopt means success.
std::optional<platform::IoError> write_info(InfoFile& file, const json::Value& info) {
    auto written = write_scratch_file("kzo-video", ".json", json::to_text(info));
    if (!written) return written.error();
    file.path = *written;
    return std::nullopt;
}

// What the steps before the yt-dlp run have settled. `args` is the download's list and is
// rewritten several times; `lookup_args` already has the cookie rule applied. `part` is set only
// when a cut part was prepared.
struct Prepared {
    json::Value info;
    std::vector<std::string> args;
    std::vector<std::string> lookup_args;
    std::size_t chapters = 0;
    std::vector<std::string> covers;
    // Handed on in an AttemptRetry, to tell the driver whether a new look-up may help.
    bool may_look_up_again = false;
    bool live = false;
    bool streams_fetched = false;
    std::optional<PartRecord> part;
};

// Uses the dialog's look-up when it can be taken, else runs one. It fills p.info and settles both
// cookie flags, so it has to come before any call of attempt_args for the download.
std::optional<AttemptOutcome> look_up(AttemptInputs& in, AttemptShared& sh, Prepared& p) {
    std::optional<std::pair<json::Value, bool>> looked;
    if (in.first_lookup) looked = take_first_lookup(*in.first_lookup, sh.state);
    if (!looked) {
        // take_first_lookup also comes back empty when the run is stopped; without this check a
        // stopped run would start a look-up of its own.
        if (run_stopped(sh.state)) return AttemptAlreadyStopped{};
        const WatchedHelpers watched(sh.control.lookups);
        auto found =
            lookup_video(in.ytdlp, in.page, attempt_args(sh.no_cookies, in.lookup_args), in.settings);
        // Asked before the result is judged, because a look-up ended by the stop fails as well and
        // would otherwise be reported as something to retry.
        if (run_stopped(sh.state)) return AttemptAlreadyStopped{};
        if (!found) return AttemptRetry{video_lookup_failure_message(found.error()), false};
        looked.emplace(std::move(found->info), found->cookies_dropped);
    }
    p.info = std::move(looked->first);
    // Once set, no_cookies isn't worked out again. It is set only for a video service host and
    // only when cookies were in use, though the log line is written either way.
    if (looked->second && !sh.no_cookies) {
        sh.no_cookies = is_video_service_host(in.page) && uses_cookies(in.lookup_args, in.settings);
        sh.state.add_log(std::string(i18n::translate(
            "The site refused the look-up with the browser's cookies, or offered no format with "
            "them; looked the page up without them")));
    }
    // All four conditions must hold. A page marked "premium_only", for example, leaves the flag
    // off even though the cookies were sent.
    sh.cookies_used = !sh.no_cookies && uses_cookies(in.lookup_args, in.settings) &&
                      is_video_service_host(in.page) && !needs_account(p.info);
    return std::nullopt;
}

// Streams we fetched that an MP4 cannot hold as they are: yt-dlp's fixup failed, the MPEG-TS stays.
std::optional<fs::path> kept_as_ts(const YtdlpEnded& ended, const Prepared& p, RunControl& control,
                                   RunState& state) {
    // Applies only to streams the program fetched itself, of a video that isn't live, and when
    // yt-dlp's message shows that the failure came in postprocessing.
    if (p.live || !p.streams_fetched || ended.message.find("Postprocessing:") == std::string::npos)
        return std::nullopt;
    std::optional<fs::path> found = find_made_file(p.args);
    if (!found || !is_mp4_named_ts(*found)) return std::nullopt;
    ::unlink(processing_temp_name(*found).c_str());
    // Without a known ffmpeg the probe gets no ffprobe path. Unknown codecs don't stop the file
    // from being kept; the log line is then worded without them.
    std::optional<std::vector<std::string>> codecs =
        probe_codecs(control.ffmpeg ? ffprobe_beside(*control.ffmpeg) : std::nullopt, *found);
    std::string streams;
    if (codecs)
        for (const std::string& c : *codecs) streams += (streams.empty() ? "" : ", ") + c;
    // A view into ended.message, which outlives its use here. The prefix is 15 characters long and
    // is cut as often as it is repeated.
    std::string_view said = ended.message;
    while (said.starts_with("yt-dlp failed: ")) said.remove_prefix(15);
    state.add_log(i18n::format_named(
        streams.empty()
            ? i18n::translate("An MP4 can't hold one of its streams as it is, yt-dlp said ({message}): "
                              "kept as the MPEG-TS it came as, which players open as it is")
            : i18n::translate("An MP4 can't hold one of its streams as it is (its streams: {codecs}), "
                              "yt-dlp said ({message}): kept as the MPEG-TS it came as, which players "
                              "open as it is"),
        {{"codecs", streams}, {"message", said}}));
    return found;
}

// Returns nullopt when a file is kept in spite of the failure, with its path in `file`; the caller
// then goes on as after a success.
std::optional<AttemptOutcome> judge_failure(const YtdlpEnded& ended, const Prepared& p, AttemptShared& sh,
                                            fs::path& file) {
    // Checked first: a file left by processing is removed, and the outcome names the streams that
    // led to it. The list is empty when their ids can't be told.
    if (ended.processed_file) {
        ::unlink(ended.processed_file->c_str());
        return AttemptFailedWithStreams{
            ended.failure(), chosen_stream_ids(ended.chosen_format).value_or(std::vector<std::string>{})};
    }
    if (std::optional<fs::path> kept = kept_as_ts(ended, p, sh.control, sh.state)) {
        file = *kept;
        return std::nullopt;
    }
    return AttemptRetry{ended.failure(), p.may_look_up_again};
}
// Decides whether there is a finished file. On nullopt `file` is set; otherwise the returned
// outcome ends the try. The order of the checks decides between a stop, a success and a failure.
std::optional<AttemptOutcome> saved_file(const YtdlpEnded& ended, const Prepared& p, AttemptShared& sh,
                                         fs::path& file) {
    RunControl& control = sh.control;
    std::error_code ec;
    // Being named by yt-dlp isn't enough, the file must also exist. With the error code given, a
    // failing check counts as absent and doesn't throw.
    const bool final_there = ended.final_file && fs::exists(*ended.final_file, ec);
    // A stop that came after yt-dlp had succeeded and left its file changes nothing: the file is
    // saved as usual.
    if (control.stop_requested.load() && !(ended.succeeded() && final_there))
        return AttemptStoppedRecording{ended.final_file};
    // For a live stream the file being there is enough, even when yt-dlp ended with an error, so
    // what was recorded isn't given up.
    if (final_there && (p.live || ended.succeeded())) {
        file = *ended.final_file;
        return std::nullopt;
    }
    if (!ended.succeeded()) return judge_failure(ended, p, sh, file);
    // yt-dlp succeeded but named no file, or one that isn't there, so the file is looked for from
    // the arguments before the try is called a failure.
    std::optional<fs::path> found = find_made_file(p.args);
    if (!found)
        return AttemptRetry{
            engine::RunError::Message{ended.final_file ? "yt-dlp said it saved the file, but it isn't there"
                                                       : "yt-dlp didn't say where it saved the file",
                                      {}},
            p.may_look_up_again};
    file = *found;
    return std::nullopt;
}

// Runs yt-dlp on the prepared arguments, turns how it ended into an outcome and, once a file is
// saved, asks for failed subtitles again.
AttemptOutcome run_and_judge(AttemptInputs& in, AttemptShared& sh, Prepared& p, const InfoFile& info_file) {
    ProgressTally tally;
    // An expected size of 0 counts as unknown, so progress isn't measured against zero.
    tally.expected_known = in.expected_size && *in.expected_size != 0;
    tally.expected_size = in.expected_size.value_or(0);
    YtdlpRun run{in.ytdlp, in.page, p.args, info_file.path, in.settings};
    // The tally is only for a whole video that yt-dlp downloads itself. With streams already
    // fetched, or with a part, the run gets none.
    const bool counted = !p.streams_fetched && !p.part;
    YtdlpOutcome outcome = run_ytdlp(run, sh.state, sh.slot, counted ? &tally : nullptr, sh.control, p.live,
                                     p.part ? &*p.part : nullptr);
    if (auto* not_started = std::get_if<YtdlpNotStarted>(&outcome))
        return AttemptRetry{not_started->error, p.may_look_up_again};
    if (std::holds_alternative<YtdlpStopped>(outcome)) {
        // Tells two stops apart: one asked for through stop_requested ends as a stopped recording,
        // any other as a run that had already stopped.
        if (sh.control.stop_requested.load()) return AttemptStoppedRecording{};
        return AttemptAlreadyStopped{};
    }
    YtdlpEnded& ended = std::get<YtdlpEnded>(outcome);
    // The part server knows the first cause, while yt-dlp sees only its effect. Error and message
    // are replaced together, so both tell the same reason, and before saved_file, which builds its
    // outcome from them.
    if (p.part && p.part->server && !ended.succeeded())
        if (std::optional<std::string> failure = p.part->server->first_failure()) {
            ended.error =
                engine::RunError::Message{"The part couldn't be downloaded: {error}", {{"error", *failure}}};
            ended.message = engine::run_error_log_text(*ended.error);
        }
    fs::path file;
    if (std::optional<AttemptOutcome> early = saved_file(ended, p, sh, file)) return std::move(*early);
    // The subtitle retry below is given the same slot, so the finished run lets go of it first.
    release_helper_slot(sh.slot);
    // The file is saved: what follows is finishing work, and a stop no longer undoes the download.
    sh.control.finishing.exchange(true);
    auto subtitles = ask_subtitles_again(ended.warnings, in.subtitles, p.info,
                                         SubtitleRetry{run, sh.state, sh.slot, sh.control, sh.no_cookies});
    AttemptSaved saved;
    saved.file = file;
    saved.subtitles = subtitles.value_or(std::vector<SubtitleResult>{});
    saved.chapter_files = ended.chapter_files;
    saved.cover_sources = p.covers;
    saved.chosen_formats = ended.chosen_format;
    // Left empty for ordinary downloads, so its presence also tells that this was a live
    // recording.
    if (p.live) saved.live_args = p.args;
    return saved;
}

// What the program's own fetch of the streams (or of a cut part's) reads: `formats` with the download's
// "-f" value, after the cookie rule.
OwnFetchInputs own_fetch_inputs(const AttemptInputs& in, const AttemptShared& sh, const Prepared& p,
                                const InfoFile& info_file, std::vector<std::string> formats) {
    if (std::optional<std::string> f = format_value(p.args)) formats = with_format_value(formats, *f);
    return {in.ytdlp,
            in.page,
            attempt_args(sh.no_cookies, formats),
            p.lookup_args,
            info_file.path,
            in.excluded_servers,
            in.allow_reachable,
            p.may_look_up_again,
            in.settings};
}

// A cut part: its formats, its size, the part server; the information file may be written again.
std::optional<AttemptOutcome> prepare_part(AttemptInputs& in, AttemptShared& sh, Prepared& p,
                                           InfoFile& info_file) {
    // The part's own `lookup_args` is the formats' list, not the list the page was looked up with.
    const OwnFetchInputs fetch = own_fetch_inputs(in, sh, p, info_file, in.part->lookup_args);
    // Called on the spot, so that the watch covers just the call of cut_part and is over before
    // its result is judged.
    CutPartResult cut = [&] {
        // The format choice's yt-dlp ends at the run's stop, as a look-up does.
        const WatchedHelpers watched(sh.control.lookups);
        return cut_part(fetch, *in.part, p.info, in.expected_size, in.own_fetch, sh.state);
    }();
    // Before cut.ends, so that a stop isn't reported as a failure of the cut.
    if (run_stopped(sh.state)) return AttemptAlreadyStopped{};
    if (cut.ends) return std::move(*cut.ends);
    p.args.insert(p.args.end(), cut.extra_args.begin(), cut.extra_args.end());
    // The old file is removed before its path is overwritten, as nothing would name it afterwards.
    // `info_file` then owns the new one, and the yt-dlp run loads that.
    if (cut.info_file) {
        ::unlink(info_file.path.c_str());
        info_file.path = *cut.info_file;
    }
    p.part = PartRecord{cut.expected_size, cut.server};
    return std::nullopt;
}

// Rewrites the arguments for what is now known of the video. It runs after the program's own
// fetch, because a refusal recorded there can mark a stream as live when the page's information
// didn't.
void fit_to_video(AttemptShared& sh, Prepared& p) {
    bool live_refused = false;
    // The flag is copied out under the state's update, so the decisions below don't read the
    // shared progress directly.
    sh.state.update([&](VideoProgress& v) {
        live_refused = v.fetch_refusal && v.fetch_refusal->kind == FetchRefusal::Kind::Live;
    });
    p.live = is_live_info(p.info) || live_refused;
    // yt-dlp records a live stream itself; the run says so, watches its partial files and keeps them.
    if (p.live && !live_refused)
        sh.state.update([](VideoProgress& v) {
            v.fetch_refusal = FetchRefusal{FetchRefusal::Kind::Live, {}};
        });
    if (p.live) {
        bool embed_subs = false;
        // This also takes "--embed-chapters" out, so the block for chapters below does nothing for
        // a live stream.
        p.args = live_args_of(p.args, embed_subs);
        if (embed_subs)
            sh.state.add_log(
                "A live stream's recording isn't changed once it is recorded: its subtitles are saved beside "
                "it, "
                "not in it");
    }
    // Takes ffmpeg's faststart flag off these four steps, which spares each the extra pass that
    // moves an MP4's index to the front. Only done when chapters are to be embedded; four pairs,
    // so eight arguments, are added.
    if (p.chapters >= 1 && has_arg(p.args, "--embed-chapters"))
        for (std::string_view pp : {"Merger", "EmbedSubtitle", "FixupM3u8", "FixupM4a"})
            p.args.insert(p.args.end(), {"--ppa", std::string(pp) + "+ffmpeg_o:-movflags -faststart"});
}

}  // namespace

// The order is binding: look_up may set no_cookies, which both attempt_args calls read, and the
// chapter count has to be known before the list is trimmed.
AttemptOutcome video_attempt(AttemptInputs in, AttemptShared sh) {
    Prepared p;
    if (std::optional<AttemptOutcome> early = look_up(in, sh, p)) return std::move(*early);
    p.args = attempt_args(sh.no_cookies, in.download_args);
    p.lookup_args = attempt_args(sh.no_cookies, in.lookup_args);
    p.chapters = chapter_count(p.info);
    // Done before the list is used, so a video with one chapter or none isn't split.
    drop_chapter_args(p.args, p.chapters);
    p.covers = cover_sources_of(p.info);
    p.may_look_up_again = run_server_checks(p.info, in.excluded_servers, in.allow_reachable, in.own_fetch,
                                            in.page, in.settings.network, sh.state);
    // Lives until this function returns, so the file is there for the fetches and for the whole
    // yt-dlp run, and is removed on each early return too.
    InfoFile info_file;
    if (std::optional<platform::IoError> error = write_info(info_file, p.info))
        return AttemptRetry{info_unwritten(*error), p.may_look_up_again};
    // A part comes first: when one is wanted, own_fetch is only handed on to cut_part and the
    // branch for whole streams isn't taken.
    if (in.part) {
        if (std::optional<AttemptOutcome> ends = prepare_part(in, sh, p, info_file)) return std::move(*ends);
    } else if (in.own_fetch) {
        const OwnFetchInputs fetch = own_fetch_inputs(in, sh, p, info_file, in.formats_args);
        OwnFetchResult fetched = [&] {
            const WatchedHelpers watched(sh.control.lookups);
            return own_stream_fetch(fetch, *in.own_fetch, sh.state);
        }();
        if (run_stopped(sh.state)) return AttemptAlreadyStopped{};
        if (fetched.ends) return std::move(*fetched.ends);
        // Changes what follows: progress isn't tallied in run_and_judge, and kept_as_ts becomes
        // possible.
        p.streams_fetched = fetched.fetched;
    }
    fit_to_video(sh, p);
    bool live_refused = false;
    // Read again because fit_to_video may just have recorded the refusal; by now it is set for a
    // stream known as live in either way.
    sh.state.update([&](VideoProgress& v) {
        live_refused = v.fetch_refusal && v.fetch_refusal->kind == FetchRefusal::Kind::Live;
    });
    // Leftovers of an unfinished recording are dealt with before yt-dlp starts on the same output.
    // An error here ends as AttemptFailed, not as a retry.
    if (live_refused && !sh.control.stop_requested.load())
        if (auto handled = handle_unfinished_live(p.args, sh.state); !handled)
            return AttemptFailed{handled.error()};
    return run_and_judge(in, sh, p, info_file);
}

// Waits for the dialog's look-up and returns its JSON with whether the cookies were refused. Every
// nullopt means the caller has to look the page up itself, or that the run was stopped.
std::optional<std::pair<json::Value, bool>> take_first_lookup(const FirstLookup& first, RunState& state) {
    if (!first.slot) return std::nullopt;
    FirstLookupSlot& slot = *first.slot;
    const auto deadline = slot.started + kFirstLookupFor;
    std::unique_lock lock(slot.mutex);
    // State 0 means still running. State and deadline are read again after each wait, so a wake-up
    // without a change does no harm.
    while (slot.state == 0) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline || run_stopped(state)) return std::nullopt;
        // At most 100 ms at a time, so a stop of the run is noticed even when nothing signals
        // `changed`.
        slot.changed.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now, 100ms));
    }
    if (slot.state != 1 || !slot.json) return std::nullopt;
    // Holds the text through its own shared pointer, so it can be parsed after the lock is
    // released without keeping the slot's other users waiting.
    std::shared_ptr<const std::string> text = slot.json;
    const bool refused = slot.refused_with_cookies;
    lock.unlock();
    auto info = parse_video_info(*text);
    if (!info || !still_offered(*info, first)) return std::nullopt;
    json::ParseOptions options;
    options.max_depth = 128;
    // The text is read twice: parse_video_info gives the form the choices are built from, while
    // this gives the full JSON that the later steps and yt-dlp's information file need.
    auto value = json::parse(*text, options);
    if (!value) return std::nullopt;
    return std::make_pair(std::move(*value), refused);
}

// Ranks the listed pictures, puts "thumbnail" before them and only then filters, so a refused
// address leaves the order of the others untouched.
std::vector<std::string> cover_sources_of(const json::Value& info) {
    struct Candidate {
        std::string url;
        double preference;
        std::uint64_t area;
    };
    std::vector<Candidate> candidates;
    if (const json::Value* list = info.find("thumbnails"); list && list->is_array())
        for (const json::Value& t : *list->if_array()) {
            const std::string* url = t.is_object() ? text_of(t, "url") : nullptr;
            if (!url) continue;
            double area = number_of(t, "width") * number_of(t, "height");
            // The negated test also sends a NaN to 0. From 2^64 upwards the area is held at the
            // largest value, because converting such a double to a 64-bit integer is undefined.
            std::uint64_t a = !(area > 0)                     ? 0
                              : area >= 1.8446744073709552e19 ? UINT64_MAX
                                                              : static_cast<std::uint64_t>(area);
            candidates.push_back({*url, number_of(t, "preference"), a});
        }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        // A total order even over NaN, which keeps the comparison valid for the sort; a plain "<"
        // on doubles wouldn't. Pictures equal in preference and area keep the page's order.
        if (auto order = std::strong_order(a.preference, b.preference); order != 0) return order > 0;
        return a.area > b.area;
    });
    std::vector<std::string> tested;
    if (const std::string* t = text_of(info, "thumbnail")) tested.push_back(*t);
    for (const Candidate& c : candidates) tested.push_back(c.url);
    std::vector<std::string> kept;
    for (const std::string& url : tested) {
        auto parsed = net::Url::parse(url);
        if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https") || parsed->host().empty())
            continue;
        // Repeats are found by exact text and the earliest place is kept, so the "thumbnail"
        // address stays first.
        if (std::find(kept.begin(), kept.end(), url) == kept.end()) kept.push_back(url);
    }
    return kept;
}

void drop_chapter_args(std::vector<std::string>& args, std::size_t chapters) {
    if (chapters >= 2) return;
    if (auto it = std::find(args.begin(), args.end(), "--split-chapters"); it != args.end()) args.erase(it);
    // After an erase `i` stays, since the next argument has moved into its place. The bound i + 1
    // < size keeps the look at the value inside the list, also when the list is empty.
    for (std::size_t i = 0; i + 1 < args.size();) {
        if ((args[i] == "-P" || args[i] == "-o") && args[i + 1].starts_with("chapter:"))
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i + 2));
        else
            ++i;
    }
}

std::vector<std::string> live_args_of(const std::vector<std::string>& args, bool& embed_subs_met) {
    // Taken from the whole input beforehand, so a "--write-subs" standing after "--embed-subs"
    // also prevents a second one.
    const bool writes_subs = has_arg(args, "--write-subs") || has_arg(args, "--write-auto-subs");
    std::vector<std::string> out;
    embed_subs_met = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--fixup") {
            // Steps over the option's value as well; left in, "detect_or_warn" would be read as an
            // address to download.
            ++i;
        } else if (args[i] == "--embed-chapters") {
        } else if (args[i] == "--embed-subs") {
            embed_subs_met = true;
            // Subtitles meant for embedding are still wanted, so they are written as files
            // instead, unless the list already asks for that.
            if (!writes_subs) out.emplace_back("--write-subs");
        } else {
            out.push_back(args[i]);
        }
    }
    // Added last because yt-dlp lets the later of two opposing options win, so these also override
    // embedding options copied from the input.
    for (std::string_view a :
         {"--fixup", "never", "-k", "--no-embed-subs", "--no-embed-chapters", "--no-embed-metadata",
          "--no-embed-thumbnail", "--no-embed-info-json", "--no-sponsorblock", "--no-remove-chapters"})
        out.emplace_back(a);
    return out;
}

}  // namespace kzo::tools
