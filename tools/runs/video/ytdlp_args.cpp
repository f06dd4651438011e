/*
 * Turns a run's choices into yt-dlp argument lists: one for the download, one to ask for its
 * formats and one for subtitles alone. The format option is read first, as an audio conversion
 * replaces the selector and shuts out subtitles and chapters. Whether ffmpeg is there then decides
 * on merging, embedding and converting. The arguments common to the helper commands are built
 * apart from these lists and end with the info file to load.
 */
#include "tools/runs/video/ytdlp_args.hpp"

#include <algorithm>
#include <array>

#include "platform/text/text.hpp"
#include "tools/runs/lookups.hpp"
#include "tools/runs/network_env.hpp"
#include "tools/runs/video_settings.hpp"
#include "tools/video/info_reader.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

void push(std::vector<std::string>& to, std::initializer_list<std::string_view> items) {
    for (std::string_view i : items) to.emplace_back(i);
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// yt-dlp reads "%" in an output template as the start of a field, so "50% off" must be passed as
// "50%% off".
std::string doubled_percent(std::string_view stem) {
    std::string out;
    for (char c : stem) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// Lengths as the system counts them (UTF-16 units).
std::size_t units(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue;
        n += (c >= 0xF0) ? 2 : 1;
    }
    return n;
}

std::string trim(std::string_view s) {
    return std::string(platform::trim_ascii_whitespace(s));
}

// A bare "ffmpeg" has no parent path and gives none; the lists then leave out both the location
// and the mp4 merge setting.
std::optional<std::string> ffmpeg_folder(const std::optional<fs::path>& ffmpeg) {
    if (!ffmpeg || !ffmpeg->has_parent_path()) return std::nullopt;
    return platform::lossy_utf8(ffmpeg->parent_path().string());
}

}  // namespace

// "mp3:320" gives "320K", a bitrate; "mp3:0" stays "0", which yt-dlp takes as its best variable
// quality. Any other number, such as "mp3:300", gives none.
std::optional<std::string> parse_mp3_quality(std::string_view part) {
    if (!part.starts_with("mp3:")) return std::nullopt;
    std::string_view rest = part.substr(4);
    if (rest == "0") return std::string("0");
    for (std::string_view k : {"320", "256", "192", "128"})
        if (rest == k) return std::string(k) + "K";
    return std::nullopt;
}

// None means an ordinary yt-dlp selector and not an error. "mp3:192[language=de]" gives codec mp3,
// quality 192K and selector "ba[language=de]/ba/b".
std::optional<AudioFormat> parse_audio_format(std::string_view option) {
    std::size_t bracket = option.find('[');
    std::string_view codec_part = option.substr(0, bracket);
    std::string_view filter = bracket == option.npos ? std::string_view() : option.substr(bracket);
    AudioFormat format;
    if (codec_part.size() >= 4 && codec_part.starts_with("mp3:"))
        format.codec = "mp3";
    else if (codec_part == "opus:" || codec_part == "flac:")
        format.codec = std::string(codec_part.substr(0, codec_part.size() - 1));
    else
        return std::nullopt;
    if (!filter.empty()) {
        // 11 and 10 are the lengths of the two prefixes. The size test asks for at least one
        // character before the closing bracket, so "[language=]" is refused.
        std::size_t from = filter.starts_with("[language^=") ? 11 : filter.starts_with("[language=") ? 10 : 0;
        if (from == 0 || !filter.ends_with(']') || filter.size() < from + 2) return std::nullopt;
        std::string_view code = filter.substr(from, filter.size() - from - 1);
        // The code goes into the selector as written; normalizing it serves only as a check.
        if (!normalize_language(code)) return std::nullopt;
    }
    // When no sound track has the language, any best sound track is taken, then the best file with
    // both sound and picture.
    format.selector = filter.empty() ? "ba/b" : "ba" + std::string(filter) + "/ba/b";
    if (format.codec == "mp3") {
        format.quality = parse_mp3_quality(codec_part);
        if (!format.quality) return std::nullopt;
    }
    return format;
}

// True when the result is sound alone. "bv+ba" does not end in "/ba", so there the ending decides:
// "M4A" gives true, "mp4" false.
bool check_format_option(std::string_view option, std::string_view ending) {
    if (option == "ba" || option.ends_with("/ba") || parse_audio_format(option)) return true;
    static constexpr std::array<std::string_view, 9> kSound = {"opus", "flac", "weba", "m4a", "mp3",
                                                               "aac",  "wav",  "oga",  "mka"};
    std::string lower = platform::to_ascii_lower(ending);
    return std::find(kSound.begin(), kSound.end(), lower) != kSound.end();
}

// No languages means no arguments at all. Without ffmpeg nothing can be converted or embedded, so
// the subtitles are taken as the site serves them, SRT first.
std::vector<std::string> subtitle_args(const Subs& subs, bool have_ffmpeg) {
    std::vector<std::string> args;
    if (subs.langs.empty()) return args;
    // With embedding of ordinary subtitles neither option is given: --embed-subs fetches them by
    // itself, and --write-subs would also keep the files beside the video.
    if (subs.automatic)
        args.emplace_back("--write-auto-subs");
    else if (!(subs.embed && have_ffmpeg))
        args.emplace_back("--write-subs");
    args.emplace_back("--sub-langs");
    // "all" counts only as the sole entry. The live chat is left out because it is a chat replay
    // and no subtitle text.
    if (subs.langs.size() == 1 && subs.langs[0] == "all") {
        args.emplace_back("all,-live_chat");
    } else {
        std::string joined;
        for (const std::string& l : subs.langs) joined += (joined.empty() ? "" : ",") + l;
        args.push_back(joined);
    }
    if (have_ffmpeg) {
        push(args, {"--sub-format", "srt/best", "--convert-subs", "srt"});
        if (subs.embed) args.emplace_back("--embed-subs");
    } else {
        push(args, {"--sub-format", "srt/vtt/best"});
    }
    // A subtitle that fails must not end the download of the video.
    args.emplace_back("--ignore-errors");
    return args;
}

std::string output_template(const fs::path& folder, std::string_view stem) {
    // The folder is part of the template too: a "%" in it would be read as a field.
    return doubled_percent(platform::lossy_utf8((folder / std::string(stem)).string())) + ".%(ext)s";
}

// Puts a variant without HLS before each generic alternative and keeps the plain one as the
// fallback: "b[height<=720]/22" becomes "b[height<=720][protocol!*=m3u8]/b[height<=720]/22".
std::string format_without_ffmpeg(std::string_view option) {
    static constexpr std::array<std::string_view, 10> kGeneric = {
        "b", "ba", "bv", "b*", "ba*", "bv*", "best", "bestaudio", "bestvideo", "best*"};
    std::string out;
    bool first = true;
    while (true) {
        std::size_t slash = option.find('/');
        std::string_view alt = option.substr(0, slash);
        std::string head = trim(alt.substr(0, alt.find('[')));
        bool generic = std::find(kGeneric.begin(), kGeneric.end(), head) != kGeneric.end();
        if (!first) out += '/';
        first = false;
        // Merged pairs, format ids and alternatives that already name a protocol pass unchanged.
        if (generic && alt.find('+') == alt.npos && alt.find("protocol") == alt.npos)
            out += std::string(alt) + "[protocol!*=m3u8]/" + std::string(alt);
        else
            out += alt;
        if (slash == option.npos) break;
        option.remove_prefix(slash + 1);
    }
    return out;
}

// The folder is not in the template, as it is passed by -P, but its length still counts against
// the path limit.
std::string chapter_template(const fs::path& folder, std::string_view stem, bool long_paths) {
    // Signed, because the subtraction below can go under zero.
    const long s = static_cast<long>(units(stem));
    const long f = static_cast<long>(units(platform::lossy_utf8(folder.string())));
    const long limit = long_paths ? 32000 : 259;
    // With a folder of 30 units, a stem of 40 and no long paths: min(259 - 40 - 30 - 24, 232 - 40)
    // = min(165, 192) = 165. A folder of 200 gives 0.
    const long n = std::min(std::max(0L, limit - s - f - 24), std::max(0L, 232 - s));
    std::string title;
    // Under 10 the title is dropped and the number alone tells the chapters apart. The "B" cuts by
    // bytes, and UTF-8 text never has fewer bytes than UTF-16 units, so the cut title stays within
    // the room counted.
    if (n >= 10) title = "%(section_title& - {}|)." + std::to_string(std::min(n, 200L)) + "B";
    return "chapter:" + doubled_percent(stem) + " - %(section_number)02d" + title + ".%(ext)s";
}

namespace {

void download_head(std::vector<std::string>& d, const RunArgsInput& in, const std::string& format) {
    push(d, {"-f"});
    d.push_back(format);
    push(d, {"-o"});
    d.push_back(output_template(in.folder, in.stem));
    // The JQV tags mark the lines meant for the program, so their field order must match the code
    // that reads them. --progress asks for progress lines even in the quiet mode that --print
    // brings.
    push(d,
         {"--no-playlist", "--newline", "--progress", "--continue", "--no-mtime", "--progress-template",
          "download:JQVP %(progress.downloaded_bytes)s %(progress.total_bytes)s "
          "%(progress.total_bytes_estimate)s %(progress.speed)s %(info.format_id)s",
          "--print", "after_move:JQVF %(filepath)s", "--print", "after_move:JQVC %(chapters.:.filepath)j",
          "--print", "video:JQVQ %(format_id)s %(resolution)s", "--print", "post_process:JQVM %(filepath)s"});
    if (in.rate_limit) {
        push(d, {"--limit-rate"});
        d.push_back(std::to_string(*in.rate_limit));
    }
}

}  // namespace

RunArgLists build_run_args(const RunArgsInput& in) {
    RunArgLists lists;
    lists.audio = parse_audio_format(in.format_option);
    const bool ffmpeg = in.ffmpeg.has_value();
    // An option such as "mp3:320" is no selector yt-dlp knows, so the parsed one stands in for it.
    // Without ffmpeg an ordinary selector is rewritten to prefer files that are not HLS.
    const std::string format = lists.audio ? lists.audio->selector
                               : ffmpeg    ? in.format_option
                                           : format_without_ffmpeg(in.format_option);
    std::vector<std::string>& d = lists.download;
    download_head(d, in, format);
    if (lists.audio) {
        push(d, {"-x", "--audio-format"});
        d.push_back(lists.audio->codec);
        if (lists.audio->quality) d.insert(d.end(), {"--audio-quality", *lists.audio->quality});
    } else if (!in.part) {
        // Skipped for a part, matching start_video_download, which sets up no subtitle job for
        // one.
        append(d, subtitle_args(in.subs, ffmpeg));
    }
    if (in.embed_chapters && !lists.audio && !in.part && ffmpeg) push(d, {"--embed-chapters"});
    if (in.part) {
        // The star marks a time range; without it yt-dlp would take the text as a pattern for
        // chapter titles.
        d.insert(d.end(), {"--download-sections",
                           "*" + std::to_string(in.part->from) + "-" + std::to_string(in.part->to)});
        if (in.part->exact) push(d, {"--force-keyframes-at-cuts"});
    }
    if (in.split_chapters && ffmpeg && !in.part)
        d.insert(d.end(), {"--split-chapters", "-P", "chapter:" + platform::lossy_utf8(in.folder.string()),
                           "-o", chapter_template(in.folder, in.stem, in.long_paths)});
    append(d, in.request_args);
    const std::optional<std::string> ff_folder = ffmpeg_folder(in.ffmpeg);
    if (ff_folder) d.insert(d.end(), {"--ffmpeg-location", *ff_folder, "--merge-output-format", "mp4"});
    if (in.own_fetch) push(d, {"--hls-prefer-native"});
    if (in.own_fetch && !in.part) push(d, {"--fixup", "force"});

    std::vector<std::string>& f = lists.formats;
    // Repeats the download's selector, template and merge ending, so that both settle on the same
    // formats and file name.
    f = {"-f", format, "-o", output_template(in.folder, in.stem), "--no-playlist"};
    if (lists.audio) f.insert(f.end(), {"-x", "--audio-format", lists.audio->codec});
    append(f, in.request_args);
    if (ff_folder) f.insert(f.end(), {"--ffmpeg-location", *ff_folder, "--merge-output-format", "mp4"});
    if (in.own_fetch) push(f, {"--hls-prefer-native"});

    std::vector<std::string>& s = lists.subtitles;
    // Has no selector and no languages; it holds just the base that a subtitle command is built
    // on.
    s = {"-o", output_template(in.folder, in.stem), "--no-playlist"};
    append(s, in.request_args);
    if (ff_folder) s.insert(s.end(), {"--ffmpeg-location", *ff_folder});
    return lists;
}

// The given args are looked at for the browser's cookies but not added to the command, and the
// page serves the network settings alone; the caller has to add its own list.
std::expected<HelperCommand, ProcError> ytdlp_common_args(const RunSettings& settings, const fs::path& ytdlp,
                                                          const std::vector<std::string>& args,
                                                          const fs::path& info_file, std::string_view page) {
    HelperCommand command = helper_command(ytdlp);
    auto network = child_network_env(command, false, page, settings.network, settings.relay.get());
    if (!network) return std::unexpected(network.error());
    const bool own_config = settings.video.ytdlp_config;
    // The user's configuration is read in this case. Options on the command line win over it, so
    // these keep downloads resumable and existing files untouched whatever it says.
    if (own_config)
        push(command.args,
             {"--downloader", "http,ftp,m3u8:native", "--no-download-archive", "--no-force-overwrites",
              "--fixup", "detect_or_warn", "--no-mark-watched", "--part"});
    if (auto added = browser_cookie_args(command, args, settings.video.cookies_browser); !added)
        return std::unexpected(added.error());
    if (!own_config) push(command.args, {"--ignore-config"});
    // Given in both cases, so a command set to run after a download in the user's configuration is
    // dropped.
    push(command.args, {"--no-exec", "--no-update"});
    append(command.args, ytdlp_runtime_args(ytdlp));
    if (use_system_certificates().load()) push(command.args, {"--compat-options", "no-certifi"});
    // File names come back in the printed lines, so the output needs one fixed encoding whatever
    // the system's is.
    push(command.args, {"--encoding", "utf-8"});
    append(command.args, *network);
    // The text that check_argument returns is what goes on the command line, not the path as
    // given.
    auto file = check_argument(info_file.string());
    if (!file) return std::unexpected(file.error());
    command.args.emplace_back("--load-info-json");
    command.args.push_back(std::move(*file));
    return command;
}

bool uses_cookies(const std::vector<std::string>& args, const RunSettings& settings) {
    return args_use_cookies(args, settings.video.cookies_browser.has_value());
}

}  // namespace kzo::tools
