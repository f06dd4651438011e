/*
 * Looks up a web page with yt-dlp, then either prints the qualities and subtitles on offer or
 * downloads one of them. Both commands find the helper programs first, build a runtime and look
 * the address up on the calling thread, which gives a list of videos or one video. A download then
 * settles a format selector, claims a file name together with its lock, starts the run and polls
 * snapshots until it ends. The runtime has to outlive the run that borrows it, and the lock stays
 * with the planned download until the command returns. Failures travel up as CommandFailure;
 * progress and hints for a person go to io.err.
 */
#include "cli/video_commands.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <system_error>
#include <thread>

#include "cli/command_settings.hpp"
#include "cli/download_request.hpp"
#include "cli/listed_stems.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/paths/claims.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "model/list_file.hpp"
#include "platform/files/help_site.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/helper_texts.hpp"
#include "tools/helpers/run_captured.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/runs/declared_lookup.hpp"
#include "tools/runs/lookup_source.hpp"
#include "tools/runs/lookups.hpp"
#include "tools/runs/video/video_run.hpp"
#include "tools/runs/video_settings.hpp"
#include "tools/video/choice_rules.hpp"
#include "tools/video/choices.hpp"
#include "tools/video/codec_ranks.hpp"
#include "tools/video/file_names.hpp"
#include "tools/video/sound_language.hpp"

namespace kzo::cli {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Pause between two snapshots of a run: its end is noticed up to half a second late, and JSON mode
// gets about two progress lines a second.
constexpr auto kRunPoll = 500ms;

CommandFailure fails(std::string text) {
    return CommandFailure::ordinary(std::move(text));
}

std::string tr(std::string_view text) {
    return std::string(i18n::translate(text));
}

// An empty optional becomes a default-built json::Value, so the key stays in the printed object
// even when nothing is known for it.
template <typename T>
json::Value maybe(const std::optional<T>& value) {
    return value ? json::Value(*value) : json::Value();
}

// Strips spaces, tabs, carriage returns and newlines from both ends; text made of nothing else
// comes back empty, which subtitle_request relies on to drop blank pieces.
std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Tells whether nothing uses the stem, under any extension. `entries` must hold lower-case names,
// as lower_entries gives them, because the stem is lowered before the search. For "Talk", an entry
// "talk", "talk.mp4" or "talk.en.srt" makes it taken, while "talk (1).mp4" doesn't: after "talk"
// comes a space, not a dot.
bool stem_is_free(const engine::PathTables& paths, const fs::path& folder,
                  const std::set<std::string>& entries, const std::string& stem, const std::string& ext) {
    const std::string lower = platform::to_ascii_lower(stem);
    if (entries.contains(lower)) return false;
    // Entries sort after their prefix: "stem." and longer follow "stem." directly.
    const std::string dotted = lower + ".";
    auto after = entries.lower_bound(dotted);
    if (after != entries.end() && after->starts_with(dotted)) return false;
    // A claimed name may have no file in the folder yet, so the listing alone can't rule it out.
    // The claims are asked for the full name first, then for the stem.
    if (engine::is_file_name_claimed(paths, folder / (stem + ext))) return false;
    return !engine::stem_claimed_in_folder(paths, folder, stem);
}

// `entry` (in lower case, as `stem` and `name`) is what a stopped run of `name` leaves beside it.
bool left_by_run(std::string_view entry, const std::string& stem, const std::string& name) {
    if (entry == stem + std::string(tools::kStemLockSuffix)) return true;
    // The first suffix that matches decides the answer: an entry with a side suffix is never
    // passed on to is_download_file below.
    for (std::string_view suffix : engine::kSideSuffixes) {
        if (!entry.ends_with(suffix)) continue;
        const std::string_view base = entry.substr(0, entry.size() - suffix.size());
        if (base == name) return true;
        // Keeps the substr below within range: something must remain after the stem and its dot.
        // That the entry really begins with "<stem>." is not tested here; only_left_by_run passes
        // just such entries.
        if (base.size() <= stem.size() + 1) return false;
        // One of the run's streams: "<stem>.f<id>.<ext>".
        const std::string_view rest = base.substr(stem.size() + 1);
        // Exactly one dot may remain. With the stem "talk" and the base "talk.f137.mp4", the rest
        // is "f137.mp4" and "f137" goes to is_format_part; "f137.en.mp4" has a second dot and is
        // refused.
        const std::size_t dot = rest.find('.');
        return dot != std::string_view::npos && rest.find('.', dot + 1) == std::string_view::npos &&
               tools::is_format_part(rest.substr(0, dot));
    }
    // Without a side suffix, the entry still counts if it is named as one of the download's own
    // files.
    return tools::is_download_file(entry, stem, false);
}

// Entries of the stem there are, and each is what a stopped run of the name left.
bool only_left_by_run(const std::set<std::string>& entries, const std::string& stem, const std::string& ext) {
    const std::string lower = platform::to_ascii_lower(stem);
    const std::string name = lower + platform::to_ascii_lower(ext);
    // An entry with the bare stem as its whole name, a folder for instance, is not a run's
    // leftover, so the stem is refused.
    if (entries.contains(lower)) return false;
    const std::string dotted = lower + ".";
    bool any = false;
    // The set is sorted, so the names beginning with "<stem>." stand together and the loop can
    // stop at the first other one. One entry that left_by_run rejects spoils the stem, since a new
    // run there could touch a file that isn't its own.
    for (auto it = entries.lower_bound(dotted); it != entries.end() && it->starts_with(dotted); ++it) {
        if (!left_by_run(*it, lower, name)) return false;
        any = true;
    }
    // False when the loop met no entry: a stem without files is for stem_is_free to judge.
    return any;
}

// Lists the folder once, in ASCII lower case, so that names differing just in the case of ASCII
// letters count as the same on every platform.
std::set<std::string> lower_entries(const fs::path& folder) {
    std::set<std::string> entries;
    std::error_code ec;
    // Errors go to `ec` instead of being thrown. A folder that is missing or can't be opened gives
    // an empty set, and an error midway ends the loop with the names read so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.insert(platform::to_ascii_lower(it->path().filename().string()));
    return entries;
}

// ffmpeg is empty when it isn't installed; the commands then go on with fewer choices instead of
// failing.
struct Programs {
    fs::path ytdlp;
    std::optional<fs::path> ffmpeg;
};

// Fails when there is no data folder or no yt-dlp. The search for ffmpeg can't fail the command:
// its absence is passed on and weighed when the choices are made.
std::expected<Programs, CommandFailure> find_programs() {
    auto tools = tools::tools_dir();
    if (!tools) return std::unexpected(fails(tr("no data folder")));
    auto ytdlp = tools::find_helper(*tools, tools::ToolKind::YtDlp);
    if (!ytdlp) return std::unexpected(fails(tr("yt-dlp is not installed (install-ytdlp)")));
    Programs programs{ytdlp->exe, std::nullopt};
    if (auto ffmpeg = tools::find_helper(*tools, tools::ToolKind::Ffmpeg)) programs.ffmpeg = ffmpeg->exe;
    return programs;
}

// A look-up's defaults with the run's connection choices and their site rules.
tools::EngineContext lookup_context(platform::Runtime& runtime, const tools::RunSettings& settings) {
    return tools::engine_context(&runtime, std::make_shared<const engine::NetworkOptions>(settings.network));
}

// What a look-up found out about one video. `declared` is set when the page itself names its
// video's address; plan_download then fetches that address, with the page as its source, in place
// of the one typed.
struct Looked {
    tools::VideoInfo info;
    std::optional<tools::DeclaredVideo> declared;
};

// The look-up on this thread; a list of videos is `list`, else the video.
std::expected<std::variant<tools::PagePlaylist, Looked>, CommandFailure> run_video_lookup(
    const fs::path& ytdlp, const std::string& address, platform::Runtime& runtime,
    const tools::RunSettings& settings) {
    const tools::EngineContext engine = lookup_context(runtime, settings);
    tools::DeclaredLookup looked =
        tools::lookup_with_declared(ytdlp, address, tools::LookupSource{}, engine, settings);
    // The error is checked before `kind` is read. After the test for a list, std::get can't throw,
    // as the video is what is left.
    if (!looked.lookup) return std::unexpected(fails(tools::fmt_proc_error(looked.lookup.error())));
    if (auto* list = std::get_if<tools::PagePlaylist>(&looked.lookup->kind)) return *list;
    Looked out{std::get<tools::VideoInfo>(std::move(looked.lookup->kind)), looked.declared};
    // A file yt-dlp gave no size for: its server says it, at the video's own address when there is one.
    if (out.declared)
        tools::fill_direct_size(out.info, engine, out.declared->video,
                                tools::lookup_source(out.declared->page, tools::LookupSource{}));
    else
        tools::fill_direct_size(out.info, engine, address, tools::LookupSource{});
    return out;
}

// Writes to io.err, so a download in JSON mode can call it too without mixing prose into the JSON
// lines on io.out.
void tell_page_notes(const Looked& looked, CommandIo& io) {
    if (looked.info.needs_js_runtime)
        io.err << tr("YouTube needs a JavaScript runtime to list its video qualities: install Node.js or "
                     "Deno, then look it up again (")
               << platform::help_site_page("video.html#javascript-runtime") << ")\n";
    if (looked.declared)
        io.err << tr("the page declares its video:") << ' ' << looked.declared->video << '\n';
    io.err << std::flush;
}

// In JSON mode the page notes aren't told as text, because the same facts stand in the object as
// "declared" and "needs_js_runtime". In text mode each subtitle line ends with the options that
// would fetch it, with --auto-subs added for automatic ones.
void print_video_info(const Looked& looked, bool has_ffmpeg, bool json, CommandIo& io) {
    const std::vector<tools::Choice> choices = page_choices(looked.info, has_ffmpeg);
    const std::vector<tools::SubtitleChoice> subtitles = tools::subtitle_choices(looked.info, "en");
    if (json) {
        json::Elements listed, subs;
        for (const tools::Choice& c : choices) listed.push_back(choice_json(c));
        for (const tools::SubtitleChoice& s : subtitles)
            subs.push_back(json::Value::sorted_object(
                {{"automatic", s.automatic, {}}, {"code", s.language, {}}, {"name", s.name, {}}}));
        const json::Value declared = looked.declared ? json::Value(looked.declared->video) : json::Value();
        print_json_line(io.out,
                        json::Value::sorted_object({{"choices", json::Value::array(listed), {}},
                                                    {"declared", declared, {}},
                                                    {"needs_js_runtime", looked.info.needs_js_runtime, {}},
                                                    {"subtitles", json::Value::array(subs), {}},
                                                    {"title", looked.info.title, {}}}));
        return;
    }
    tell_page_notes(looked, io);
    io.out << looked.info.title << '\n';
    for (const tools::Choice& c : choices) io.out << tools::choice_line(c) << '\n';
    if (!subtitles.empty()) io.out << tr("subtitles:") << '\n';
    for (const tools::SubtitleChoice& s : subtitles)
        io.out << "  " << s.name << "    --subs " << s.language << (s.automatic ? "  --auto-subs" : "")
               << '\n';
    io.out << std::flush;
}

// Turns a speed into a whole number for JSON without an undefined conversion: 1536.7 gives 1536;
// zero, negative and NaN give 0, since the test is written so that NaN fails it.
std::uint64_t whole_speed(double speed) {
    if (!(speed > 0)) return 0;
    // As a double this constant is 2^64, one more than the largest uint64, so every value that
    // passes on to the cast fits. Infinity ends here as well.
    if (speed >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(speed);
}

// `notes` counts the log entries already printed and belongs to the caller: each call prints what
// was added since the last one and moves it on. Starting again from 0 would repeat the whole log.
void print_progress(const tools::VideoProgress& p, std::size_t& notes, bool json, CommandIo& io) {
    for (; notes < p.log.size(); ++notes) {
        if (json)
            print_json_line(io.out,
                            json::Value::sorted_object(
                                {{"event", "note", {}}, {"text", console_text(p.log[notes].text), {}}}));
        else
            io.err << '\n' << console_text(p.log[notes].text) << '\n';
    }
    if (json) {
        print_json_line(io.out, json::Value::sorted_object({{"downloaded", p.bytes_done, {}},
                                                            {"event", "progress", {}},
                                                            {"size", maybe(p.total), {}},
                                                            {"speed", whole_speed(p.speed), {}}}));
        return;
    }
    const std::string total = p.total ? std::to_string(*p.total) : std::string("?");
    // "\r" rewrites the same console line, and the spaces at the end cover what a longer earlier
    // text left there. This is also why notes above begin with a newline. A speed of 1536000 shows
    // as 1500 KB/s; one that isn't finite shows as 0.
    io.err << fmt::format("\r{} / {}  {:.0f} KB/s      ", p.bytes_done, total,
                          std::isfinite(p.speed) ? p.speed / 1024.0 : 0.0)
           << std::flush;
}

// Blocks the calling thread until the run is over and returns its last snapshot, from which the
// outcome is read.
tools::VideoProgress follow_run(const tools::VideoRun& run, bool json, CommandIo& io) {
    std::size_t notes = 0;
    for (;;) {
        tools::VideoProgress progress = tools::video_run_snapshot(run);
        // Printed before the running check, so that notes and byte counts that arrive with the
        // last snapshot are shown too.
        print_progress(progress, notes, json, io);
        if (!progress.running()) return progress;
        std::this_thread::sleep_for(kRunPoll);
    }
}

// Splits the error text into lines, hands each to too_long_path_in_error and returns the first
// path found.
std::optional<fs::path> too_long_path(const std::string& text) {
    std::size_t start = 0;
    // With `<=`, a text ending in a newline yields one last empty line, and an empty text yields
    // one too. The loop still ends, because `start` is then set to one past the size.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (auto path = tools::too_long_path_in_error(std::string_view(text).substr(start, end - start)))
            return path;
        start = end + 1;
    }
    return std::nullopt;
}

// Picks the most telling failure for a run that didn't finish: a path that is too long, then a
// format the site doesn't give, which carries the choices along, then the error's own text. An
// outcome other than a failed run, such as a stop, is reported by its name.
CommandOutcome run_failure(const tools::VideoProgress& end, const Looked& looked,
                           const std::vector<tools::Choice>& choices) {
    const auto* failed = std::get_if<tools::RunFailed>(&end.outcome);
    if (!failed) return std::unexpected(fails(video_outcome_text(end.outcome)));
    // yt-dlp's own words are read in English, whatever the interface language.
    const std::string words = engine::run_error_log_text(failed->error);
    if (auto path = too_long_path(words))
        return std::unexpected(
            fails(tools::fmt_proc_error({tools::ProcErrorKind::PathTooLong, "yt-dlp", path->string()})));
    if (tools::is_format_unavailable(words)) {
        // Drops yt-dlp's advice about its own option, which means nothing here: "X. Use
        // --list-formats for more" becomes "X.". When the phrase is absent, `cut` is npos and
        // substr keeps the whole text.
        const std::size_t cut = words.find(" Use --list-formats");
        return std::unexpected(
            no_format_failure({words.substr(0, cut), listed_choices(choices), looked.info.formats}));
    }
    return std::unexpected(fails(engine::run_error_text(failed->error)));
}

}  // namespace

// Finds a name that is free at this moment but reserves nothing; claim_video_name is the one that
// takes a lock. If the name can't be fitted to the folder, it is used as given.
fs::path free_file_name(const engine::PathTables& paths, const fs::path& folder, std::string_view name) {
    const std::string fitted = engine::fit_file_name(folder, name).value_or(std::string(name));
    const engine::NameParts parts = engine::split_extension(fitted);
    const std::set<std::string> entries = lower_entries(folder);
    std::string stem = parts.stem;
    // Each try is built from the first stem, so numbers don't pile up: "talk.mp4", "talk (1).mp4",
    // "talk (2).mp4". The extension plays no part in the numbering.
    for (std::uint64_t n = 1; !stem_is_free(paths, folder, entries, stem, parts.ext); ++n)
        stem = fmt::format("{} ({})", parts.stem, n);
    return folder / (stem + parts.ext);
}

// Picks the first stem that is free, or that holds nothing but a stopped run's files, so that a
// repeated command can return to the same name. The caller must keep the returned lock for as long
// as the run writes there, as it is what keeps other processes off the stem.
VideoName claim_video_name(const engine::PathTables& paths, const fs::path& folder, std::string_view name,
                           const std::optional<fs::path>& list) {
    const std::string fitted = engine::fit_file_name(folder, name).value_or(std::string(name));
    const engine::NameParts parts = engine::split_extension(fitted);
    const std::set<std::string> entries = lower_entries(folder);
    // Read only when a stopped run's files are found: most names are free.
    std::optional<ListedStems> listed;
    // Reads the list at most once per call, however many stems are tried.
    const auto is_listed = [&](const std::string& stem) {
        if (!listed) listed = ListedStems::read(list);
        return listed->holds(folder, stem);
    };
    for (std::uint64_t n = 0;; ++n) {
        const std::string stem = n == 0 ? parts.stem : fmt::format("{} ({})", parts.stem, n);
        const bool free = stem_is_free(paths, folder, entries, stem, parts.ext);
        // A stem in use is still taken if each of its files is a stopped run's leftover, no run of
        // this process claims it and the list doesn't hold it. The list is asked last, so that it
        // is read just when the cheaper checks have passed.
        if (!free && (!only_left_by_run(entries, stem, parts.ext) ||
                      engine::is_file_name_claimed(paths, folder / (stem + parts.ext)) ||
                      engine::stem_claimed_in_folder(paths, folder, stem) || is_listed(stem)))
            continue;
        // Tried for leftovers as well as for free stems: files on disk look the same whether their
        // run has stopped or is still going in another process, and the lock tells the two apart.
        auto lock = tools::StemLock::try_take(folder, stem);
        if (lock) return {folder / (stem + parts.ext), std::make_shared<tools::StemLock>(std::move(*lock))};
        // Another process runs under the stem; a folder that holds no lock yet takes the free name alone.
        if (free && lock.error().kind != platform::IoErrorKind::WouldBlock)
            return {folder / (stem + parts.ext), {}};
    }
}

// Splits the comma-separated languages. "en, ALL,none,," gives "en" and "all": blanks are trimmed,
// "all" is put in lower case, and empty pieces and "none" are dropped. "none" removes just itself,
// so "none,en" still asks for "en". Other codes keep their case, as in "pt-BR".
tools::Subs subtitle_request(std::string_view subs, bool automatic, bool embed) {
    tools::Subs out;
    out.automatic = automatic;
    out.embed = embed;
    std::size_t start = 0;
    while (start <= subs.size()) {
        std::size_t comma = subs.find(',', start);
        if (comma == std::string_view::npos) comma = subs.size();
        std::string piece = trimmed(subs.substr(start, comma - start));
        const std::string lower = platform::to_ascii_lower(piece);
        if (lower == "all") piece = "all";
        if (!piece.empty() && lower != "none") out.langs.push_back(std::move(piece));
        start = comma + 1;
    }
    return out;
}

// The info listing and the download both take their choices from here, so the same page and the
// same ffmpeg state lead both to the same offer.
std::vector<tools::Choice> page_choices(const tools::VideoInfo& info, bool has_ffmpeg) {
    return tools::offered_choices(info, has_ffmpeg, std::nullopt);
}

// Judges by the selector first, then by the file extension in any case. A selector counts when it
// is "ba", when its last fallback is "ba", or when parse_audio_format accepts it.
bool is_sound_only_choice(const tools::Choice& choice) {
    if (choice.selector == "ba" || choice.selector.ends_with("/ba")) return true;
    if (tools::parse_audio_format(choice.selector)) return true;
    static constexpr std::array<std::string_view, 9> kSound = {"opus", "flac", "weba", "m4a", "mp3",
                                                               "aac",  "wav",  "oga",  "mka"};
    const std::string ext = platform::to_ascii_lower(choice.ext);
    for (std::string_view s : kSound)
        if (ext == s) return true;
    return false;
}

// Leaves out the choices whose selector is an audio format, which the failure messages don't list.
// The order of the others stays.
std::vector<tools::Choice> listed_choices(const std::vector<tools::Choice>& choices) {
    std::vector<tools::Choice> out;
    for (const tools::Choice& c : choices)
        if (!tools::parse_audio_format(c.selector)) out.push_back(c);
    return out;
}

// Turns the wanted quality into one selector, or into a reason with the choices and formats for
// the failure. The compatible form is settled first and returns; what follows deals with a height,
// or with no wish at all, where `asked` stays empty.
std::expected<QualityPick, tools::NoFormat> choose_video_quality(const std::vector<tools::Format>& formats,
                                                                 const std::vector<tools::Choice>& choices,
                                                                 const std::optional<QualityChoice>& quality,
                                                                 bool has_ffmpeg) {
    const bool needs_merge = tools::best_needs_merge(formats);
    // True when the best quality has picture and sound apart and there is no ffmpeg to join them.
    // It steers the wording of the failures and, further down, the refusal of a sound-only pick.
    const bool cannot_join = !has_ffmpeg && needs_merge;
    const auto no_format = [&](std::string why) {
        return std::unexpected(tools::NoFormat{std::move(why), listed_choices(choices), formats});
    };
    if (quality && quality->form == QualityChoice::Form::Compatible) {
        auto best = tools::most_compatible_choice(formats, has_ffmpeg,
                                                  tools::audio_only_formats(formats, has_ffmpeg));
        if (!best)
            return no_format(
                cannot_join ? tr("no H.264 video with AAC sound to give without ffmpeg: its pictures come "
                                 "apart from their sound, and joining them needs ffmpeg (install-ffmpeg)")
                            : tr("no H.264 video with AAC sound on that page, the most compatible quality "
                                 "(nothing is converted)"));
        return QualityPick{best->selector, best->label, best->height, std::nullopt, true, false};
    }
    std::optional<std::uint32_t> asked;
    if (quality) asked = quality->height;
    const tools::HeightPick pick = tools::choice_for_height(choices, asked);
    // Someone who named no height expects a video, so a pick that is sound alone, left over
    // because nothing can be joined, is refused instead of downloaded. With a height asked for,
    // this test doesn't apply.
    const bool refused = pick.choice && !asked && cannot_join && is_sound_only_choice(*pick.choice);
    if (!pick.choice || refused) {
        // Tested before the asked height: the lack of ffmpeg is something the user can mend, so it
        // is the more useful reason when both hold.
        if (cannot_join)
            return no_format(
                tr("its pictures come apart from their sound, and joining them needs ffmpeg "
                   "(install-ffmpeg); -f ba downloads the sound alone"));
        if (asked)
            return no_format(
                i18n::format_named(tr("no video of a known height on that page to take {height}p from"),
                                   {{"height", std::to_string(*asked)}}));
        return no_format(tr("no video this can download on that page"));
    }
    const tools::Choice& c = *pick.choice;
    return QualityPick{c.selector, c.label, c.height,
                       asked,      false,   pick.kind == tools::HeightPick::Kind::Nearest};
}

// Tells the choice before the download starts. In JSON, "asked" is the word "compatible", the
// height, or an empty value when no quality was named.
void report_quality(const QualityPick& pick, bool json, CommandIo& io) {
    if (json) {
        json::Value asked = pick.compatible ? json::Value("compatible") : maybe(pick.asked);
        print_json_line(io.out, json::Value::sorted_object({{"asked", asked, {}},
                                                            {"event", "quality", {}},
                                                            {"format", pick.selector, {}},
                                                            {"height", maybe(pick.height), {}},
                                                            {"label", pick.label, {}},
                                                            {"nearest", pick.nearest, {}}}));
        return;
    }
    // The message needs both the asked height and the pick; a nearest pick without an asked height
    // gets the plain line.
    if (pick.nearest && pick.asked)
        io.err << i18n::format_named(tr("{height}p isn't offered: downloading the nearest, {label}"),
                                     {{"height", std::to_string(*pick.asked)}, {"label", pick.label}});
    else
        io.err << i18n::format_named(tr("downloading {label}"), {{"label", pick.label}});
    io.err << '\n' << std::flush;
}

json::Value choice_json(const tools::Choice& c) {
    return json::Value::sorted_object({{"approx", c.approx, {}},
                                       {"codec", maybe(c.codec), {}},
                                       {"format", c.selector, {}},
                                       {"fps", maybe(c.fps), {}},
                                       {"height", maybe(c.height), {}},
                                       {"label", c.label, {}},
                                       {"range", maybe(c.range), {}},
                                       {"size", maybe(c.size), {}}});
}

// Carries the refusal in two forms: a text for people, and `why`, `choices` and `formats` for a
// caller that reads the parts. `kind` is what sets it apart from an ordinary failure.
CommandFailure no_format_failure(const tools::NoFormat& no_format) {
    CommandFailure failure = CommandFailure::ordinary(tools::display_text(no_format));
    failure.kind = CommandFailure::Kind::NoFormat;
    failure.why = no_format.why;
    json::Elements choices;
    for (const tools::Choice& c : no_format.choices) choices.push_back(choice_json(c));
    failure.choices = json::Value::array(std::move(choices));
    for (const tools::Format& f : no_format.formats) {
        std::optional<std::uint64_t> height;
        // Copied just when it is set, so a format of unknown height stays without one instead of
        // getting 0.
        if (f.height) height = *f.height;
        failure.formats.push_back(VideoFormat{f.id, f.ext, height, f.video, f.audio});
    }
    return failure;
}

// Gives a fixed English form that isn't translated, with paths and errors quoted: Done("..."),
// Failed("..."), Stopped. Anything else is taken as still running.
std::string video_outcome_text(const tools::RunOutcome& outcome) {
    if (const auto* done = std::get_if<tools::RunDone>(&outcome))
        return "Done(" + platform::debug_quoted(done->path.string()) + ")";
    if (const auto* failed = std::get_if<tools::RunFailed>(&outcome))
        return "Failed(" + platform::debug_quoted(engine::run_error_log_text(failed->error)) + ")";
    if (std::holds_alternative<tools::RunStopped>(outcome)) return "Stopped";
    return "Running";
}

// Subtitle trouble doesn't make the command fail: the video counts as saved, and the problems are
// listed after it. An entry with `second_try` did arrive, but as a file beside the video.
void print_video_saved(const tools::VideoProgress& end, const fs::path& path, bool json, CommandIo& io) {
    if (json) {
        json::Elements problems, subtitles;
        for (const tools::SubtitleResult& r : end.subtitle_results)
            problems.push_back(json::Value::sorted_object({{"beside", r.second_try, {}},
                                                           {"code", r.lang, {}},
                                                           {"name", r.name, {}},
                                                           {"reason", maybe(r.reason), {}}}));
        for (const fs::path& file : end.subtitle_files) subtitles.push_back(json::Value(file.string()));
        print_json_line(io.out,
                        json::Value::sorted_object({{"event", "done", {}},
                                                    {"path", path.string(), {}},
                                                    {"subtitle_problems", json::Value::array(problems), {}},
                                                    {"subtitles", json::Value::array(subtitles), {}}}));
        return;
    }
    io.out << tr("saved") << ' ' << path.string() << '\n';
    for (const fs::path& file : end.subtitle_files) io.out << tr("saved") << ' ' << file.string() << '\n';
    for (const tools::SubtitleResult& r : end.subtitle_results) {
        // Text mode fills in a reason when there is none; the JSON above leaves it empty for the
        // reader to interpret.
        const std::string reason = r.reason.value_or(tr("the site refused (too many requests)"));
        io.out << i18n::format_named(
                      r.second_try
                          ? tr("subtitles in {name} ({code}) came on a second try: beside the video, "
                               "not in it")
                          : tr("subtitles in {name} ({code}) couldn't be downloaded: {reason}"),
                      {{"name", r.name}, {"code", r.lang}, {"reason", reason}})
               << '\n';
    }
    io.out << std::flush;
}

// A list of videos is a valid answer here and ends in success with a pointer to playlist-info,
// whereas run_video_get fails on one. The runtime is held until the function returns, so it
// outlasts the look-up that uses it.
CommandOutcome run_video_info(const VideoInfo& command, const CommandSettings& settings, bool json,
                              CommandIo& io) {
    auto programs = find_programs();
    if (!programs) return std::unexpected(std::move(programs.error()));
    auto runtime = command_runtime();
    auto looked = run_video_lookup(programs->ytdlp, command.url, *runtime,
                                   helper_run_settings(settings, command.proxy, std::nullopt));
    if (!looked) return std::unexpected(std::move(looked.error()));
    if (auto* list = std::get_if<tools::PagePlaylist>(&*looked)) {
        if (json) {
            print_json_line(io.out, json::Value::sorted_object(
                                        {{"list", list->title, {}}, {"total", maybe(list->count), {}}}));
        } else {
            const std::string count =
                list->count ? console_text(i18n::plural_text(*list->count, ", {n} video", ", {n} videos"))
                            : std::string();
            io.out << list->title << tr(": a list of videos") << count << tr("; see playlist-info") << '\n'
                   << std::flush;
        }
        return {};
    }
    print_video_info(std::get<Looked>(*looked), programs->ffmpeg.has_value(), json, io);
    return {};
}

namespace {

// What follow_download needs to start a run. As a member, `lock` holds the stem for as long as
// this object lives, which in run_video_get is until the command returns.
struct Download {
    std::string address;
    tools::LookupSource source;
    std::string selector;
    fs::path path;
    std::shared_ptr<tools::StemLock> lock;
};

// Settles the address, the selector and the name, in that order, because the extension follows
// from the selector. A refused quality returns before any name is claimed, so it leaves no lock
// behind.
std::expected<Download, CommandFailure> plan_download(const VideoGet& command, const Looked& looked,
                                                      const std::vector<tools::Choice>& choices,
                                                      bool has_ffmpeg, bool json, CommandIo& io) {
    tell_page_notes(looked, io);
    Download d;
    d.address = command.url;
    if (looked.declared) {
        d.address = looked.declared->video;
        d.source = tools::lookup_source(looked.declared->page, tools::LookupSource{});
    }
    // A format given by the user is taken as it is: it isn't compared with the choices and no
    // quality line is reported. If the site lacks it, the run's own error says so, and run_failure
    // turns that into the list of choices.
    if (command.format) {
        d.selector = *command.format;
    } else {
        auto pick = choose_video_quality(looked.info.formats, choices, command.quality, has_ffmpeg);
        if (!pick) return std::unexpected(no_format_failure(pick.error()));
        report_quality(*pick, json, io);
        d.selector = pick->selector;
    }
    // The extension serves to claim a name. A selector for an audio codec, say mp3, claims
    // "<title>.mp3"; all others claim "<title>.mp4". The path printed at the end is the one the
    // run reports.
    const auto audio = tools::parse_audio_format(d.selector);
    const std::string ext = audio ? audio->codec : std::string("mp4");
    // A console run is alone: no other run of this process holds a name.
    VideoName name =
        claim_video_name(engine::PathTables{}, command.output,
                         engine::safe_file_name(looked.info.title) + "." + ext, model::list_file_path());
    d.path = std::move(name.path);
    d.lock = std::move(name.lock);
    return d;
}

// Starts the run, follows it to its end and turns the outcome into the command's result. Builds
// its own runtime, as the look-up's is gone by then.
CommandOutcome follow_download(const VideoGet& command, const CliNetwork& network, const Programs& programs,
                               const Looked& looked, const std::vector<tools::Choice>& choices,
                               const Download& d, const tools::RunSettings& settings, bool json,
                               CommandIo& io) {
    auto runtime = command_runtime();
    // The run is given the folder and the stem, not the full path: "Talk (1).mp4" is passed on as
    // "Talk (1)", so the number found while claiming is kept.
    const std::string stem = d.path.stem().string();
    tools::OwnFetch own{runtime.get(), stream_download_options(network, command.connections, d.address,
                                                               command.proxy, command.adapter)};
    // Joins the run's thread before the runtime it fetches on goes.
    platform::OwnedThreads threads;
    auto run = tools::start_video_download_simple(
        programs.ytdlp, d.address, d.selector, command.output, stem.empty() ? "video" : stem, programs.ffmpeg,
        d.source, subtitle_request(command.subs, command.auto_subs, command.embed_subs), std::move(own),
        settings, threads, d.lock);
    if (!run) return std::unexpected(fails(tools::fmt_proc_error(run.error())));
    const tools::VideoProgress end = follow_run(*run, json, io);
    // The progress line has no newline of its own, so one is added before anything else is
    // printed.
    if (!json) io.err << '\n' << std::flush;
    if (const auto* done = std::get_if<tools::RunDone>(&end.outcome)) {
        print_video_saved(end, done->path, json, io);
        return {};
    }
    return run_failure(end, looked, choices);
}

}  // namespace

// A small runtime for a single command. The caller owns it and must keep it alive while anything
// uses the plain pointer or reference taken from it.
std::unique_ptr<platform::Runtime> command_runtime() {
    platform::RuntimeOptions options;
    options.name = "kzo-cli";
    options.threads = 2;
    options.blocking_threads = 2;
    return std::make_unique<platform::Runtime>(options);
}

// Builds the options in layers: the general settings, then the command's proxy and adapter, then
// the rules for the site. The order matters, as each step works on what the one before has set.
engine::DownloadOptions stream_download_options(const CliNetwork& network, std::uint32_t connections,
                                                const std::string& address,
                                                const std::optional<ProxyChoice>& proxy,
                                                const std::optional<std::string>& adapter) {
    engine::DownloadOptions options = cli_download_options(network, connections);
    apply_command_network(options, proxy, std::nullopt, adapter);
    // The site's headers for the streams come from the run's information file; its proxy, agent and
    // connection rules apply here.
    if (net::Url::parse(address)) {
        // Filled because apply_site_rules needs somewhere to put them, then dropped on return. An
        // address that doesn't parse skips the site rules and keeps the options made so far.
        net::HeaderPairs headers;
        // The last argument of cli_site_settings says that the command named a proxy itself, so
        // that this can be weighed against the site's own.
        apply_site_rules(cli_site_settings(network, address, proxy.has_value()), connections, headers,
                         options);
    }
    return options;
}

// Shared by both commands, so the look-up and the run get the same network, video and relay
// settings. The initializer goes by position and must follow the order of the fields.
tools::RunSettings helper_run_settings(const CommandSettings& settings,
                                       const std::optional<ProxyChoice>& proxy,
                                       const std::optional<std::string>& adapter) {
    return tools::RunSettings{command_network_options(settings.network, proxy, adapter), settings.video,
                              settings.network.relay};
}

// Looks up, plans, then downloads; each step returns its failure at once, so nothing is written to
// the folder unless the look-up gave a single video.
CommandOutcome run_video_get(const VideoGet& command, const CommandSettings& run, bool json, CommandIo& io) {
    tools::RunSettings settings = helper_run_settings(run, command.proxy, command.adapter);
    // --split-chapters asks for it whatever the settings say.
    settings.video.split_chapters = settings.video.split_chapters || command.split_chapters;
    auto programs = find_programs();
    if (!programs) return std::unexpected(std::move(programs.error()));
    // Declared outside the block so that the result outlives the look-up's runtime, which ends
    // with the block, before follow_download builds another. `video` below is a reference into it,
    // so it must not be reassigned afterwards.
    std::expected<std::variant<tools::PagePlaylist, Looked>, CommandFailure> looked;
    {
        auto runtime = command_runtime();
        looked = run_video_lookup(programs->ytdlp, command.url, *runtime, settings);
    }
    if (!looked) return std::unexpected(std::move(looked.error()));
    if (auto* list = std::get_if<tools::PagePlaylist>(&*looked))
        return std::unexpected(fails(i18n::format_named(
            tr("yt-dlp failed: the address is a list of videos ({title})"), {{"title", list->title}})));
    const Looked& video = std::get<Looked>(*looked);
    const bool has_ffmpeg = programs->ffmpeg.has_value();
    const std::vector<tools::Choice> choices = page_choices(video.info, has_ffmpeg);
    auto download = plan_download(command, video, choices, has_ffmpeg, json, io);
    if (!download) return std::unexpected(std::move(download.error()));
    return follow_download(command, run.network, *programs, video, choices, *download, settings, json, io);
}

}  // namespace kzo::cli
