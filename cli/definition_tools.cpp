// The subcommands that run helper programs or the torrent engine in this process.
#include "cli/definition_builder.hpp"

namespace kzo::cli::detail {
namespace {

struct HelperText {
    const char* name;
    const char* description;
};

// Rows are registered from top to bottom, so their order is the listing's. Each name is also
// compared as text in read_tool_subcommand, and two of them in add_helper_subcommands; a name
// changed only here would register a subcommand that read_tool_subcommand answers with nullopt.
const HelperText kHelpers[] = {
    {"install-ytdlp",
     "Install (or update) yt-dlp for video downloads: its checksum list is verified against yt-dlp's signing "
     "key, "
     "the program against that list"},
    {"install-ffmpeg",
     "Install (or update) ffmpeg, for the video qualities that merge video and audio: kivo-downloads's LGPL "
     "build, checked against its release's SHA-256 list (x64 and ARM64 Windows; elsewhere the system's, and "
     "on 32-bit Windows one chosen in Helpers)"},
    {"install-gallery-dl",
     "Install (or update) gallery-dl for image galleries: its checksum list is verified against its author's "
     "signing key, the program against that list (Windows and Linux x86-64)"},
    {"install-js-runtime",
     "Install (or update) KZO's own JavaScript runtime, which yt-dlp needs for YouTube's qualities: "
     "Node.js's "
     "newest LTS official build, checked against its release's checksums signed by Node.js's releasers "
     "(Windows, "
     "Linux and macOS). A runtime already on the computer (Deno, Node.js 22 or newer, QuickJS, Bun) or one "
     "chosen "
     "in Helpers is still used first. The Deno earlier versions of KZO installed is removed once Node.js is "
     "in "
     "place. `install-deno` is its earlier name"},
    {"update-helpers",
     "Check KZO's own helpers (yt-dlp, ffmpeg, gallery-dl, Node.js) for newer versions now and install them, "
     "each "
     "checked as its first install was, and print their versions. A helper a download is using is switched "
     "to its "
     "new version once that download ends. Programs you chose in Helpers, and the system's, are yours to "
     "update"},
};

constexpr const char* kUpdateProxyHelp =
    "The proxy for this run, instead of the app's Options → Proxy / Socks (as for the install commands)";

CLI::Option* add_proxy(Builder& b, SubcommandParts& s, const char* help = kProxyHelp) {
    return b.option(s, "proxy", "--proxy", "PROXY", help)->check(value_check([](const std::string& t) {
        return parse_proxy_arg(t);
    }));
}

CLI::Validator count_check() {
    return value_check([](const std::string& t) { return parse_count_arg(t); });
}
// The lower bound is 1 and nullopt leaves the upper end open. Both `--from` and `--count` use it,
// so `--count 0` is refused instead of meaning an empty range.
CLI::Validator from_one_check() {
    return value_check([](const std::string& t) { return parse_ranged_arg(t, 1, std::nullopt); });
}
// The limits are repeated in the `video-get` and `playlist-get` branches of read_tool_subcommand,
// where accepted() aborts on a value outside them; the check and the two branches have to agree.
CLI::Validator connections_check() {
    return value_check([](const std::string& t) { return parse_ranged_arg(t, 1, 128); });
}
// Accepts one value of `--files` if each piece between commas is a count. For `0,2` the first
// round finds the comma at 1 and parses `0`; the second starts at 2, finds no comma, parses `2`
// and returns both. The list serves only as the success result: value_check drops it, and
// read_tool_subcommand splits the text once more.
CLI::Validator files_check() {
    return value_check([](const std::string& t) -> std::expected<std::vector<std::uint64_t>, std::string> {
        std::vector<std::uint64_t> out;
        std::size_t i = 0;
        for (;;) {
            std::size_t comma = t.find(',', i);
            // A missing comma makes the length npos, which substr takes as the rest of the text.
            // With a comma, the length comma - i leaves the comma itself out.
            auto n = parse_count_arg(
                std::string_view(t).substr(i, comma == std::string::npos ? std::string::npos : comma - i));
            if (!n) return std::unexpected(n.error());
            out.push_back(*n);
            if (comma == std::string::npos) return out;
            // After a trailing comma, i equals the text's length, which substr still allows: for
            // `0,` the next piece is the empty string, and parse_count_arg decides about it.
            i = comma + 1;
        }
    });
}

// The default connection count of a download's options, written once.
const std::string& default_connections_text() {
    // A function-local static is built on the first call and lives until the program ends, so the
    // returned reference stays valid. The text must lie in 1 to 128, since the reader parses a
    // default just as it does a typed value.
    static const std::string text = std::to_string(8);
    return text;
}
const std::string& default_from_text() {
    static const std::string text = std::to_string(1);
    return text;
}

// Registers both ends of the range with different rules for absence: `from` has a default, so the
// readers can demand it with must_u64, while `count` has none and is read as an optional, empty
// meaning up to the end. With `--from 11 --count 5` the entries are 11 to 15.
void add_playlist_range(Builder& b, SubcommandParts& s) {
    b.option(s, "from", "--from", "FROM", "The first entry (from 1)")
        ->check(from_one_check())
        ->default_str(default_from_text());
    b.option(s, "count", "--count", "COUNT", "How many entries at most (none: to the end of the list)")
        ->check(from_one_check());
}

}  // namespace

void add_helper_subcommands(Builder& b) {
    for (const HelperText& h : kHelpers) {
        // The string_view makes this a comparison of characters; `==` between two `const char*`
        // would compare addresses.
        bool update = std::string_view(h.name) == "update-helpers";
        auto& s = b.subcommand(h.name, h.description);
        add_proxy(b, s, update ? kUpdateProxyHelp : kProxyHelp);
        if (std::string_view(h.name) == "install-js-runtime") {
            // The old name gets its own hidden subcommand with its own `--proxy`, so it parses
            // like the current one. read_tool_subcommand has no branch for it and expects the
            // canonical name, so `install-deno` must be translated to `install-js-runtime` before
            // a reader is asked.
            auto& old = b.subcommand("install-deno", h.description, true);
            add_proxy(b, old);
        }
    }
}

namespace {

// The address is only required here, with no parse_url_arg check as in `get`, so judging it is
// left to the code that runs the command.
void add_gallery_get(Builder& b) {
    auto& s = b.subcommand("gallery-get",
                           "Download an image gallery's files with gallery-dl (needs `install-gallery-dl`)");
    b.positional(s, "url", "URL", "The gallery's address (a Wikimedia Commons category, a Flickr album, ...)")
        ->required();
    b.option(s, "output", "-o,--output", "OUTPUT",
             "Folder to save into: a folder named after the gallery is made there")
        ->default_str(".");
    b.option(s, "limit", "--limit", "LIMIT", "At most this many files (the first the site lists)")
        ->check(count_check());
    b.option(s, "adapter", "--adapter", "ADAPTER",
             "The network adapter gallery-dl goes through, as `get --adapter`");
    add_proxy(b, s);
}

void add_video_info(Builder& b) {
    auto& s = b.subcommand("video-info",
                           "What video a page holds, and the choices to download (needs `install-ytdlp`)");
    b.positional(s, "url", "URL", "The page's address (YouTube, Vimeo, ...)")->required();
    add_proxy(b, s);
}

// Of the options here, output, subs and connections have defaults and are read with must();
// format, quality and adapter have none, so their absence can be told from a given value. Adding
// or removing a default needs the matching change in the `video-get` branch of the reader.
void add_video_get(Builder& b) {
    auto& s = b.subcommand("video-get", "Download a video with yt-dlp (needs `install-ytdlp`)");
    b.positional(s, "url", "URL", "The page's address")->required();
    CLI::Option* format =
        b.option(s, "format", "-f,--format", "FORMAT",
                 "Which quality: a choice's selector from `video-info` (e.g. \"b[height=360]\"); \"b\" "
                 "is the best single "
                 "file; \"ba\" the sound alone as the site has it (not converted); \"mp3:320\", "
                 "\"mp3:256\", \"mp3:192\" or "
                 "\"mp3:128\" the sound as an MP3 at that bitrate, \"mp3:0\" at its best variable one; "
                 "\"opus:\" as Opus; "
                 "\"flac:\" as FLAC (lossless, but it can't add quality a lossy source doesn't have). "
                 "Conversions need "
                 "ffmpeg. Without it (and `--quality`), the best, as the Download video window starts "
                 "on: the best picture "
                 "with the best sound joined to it (with ffmpeg), else the best file with both");
    CLI::Option* quality = b.option(s, "quality", "-q,--quality", "QUALITY",
                                    "The video's height (\"1080\", \"720p\"): the best of that height, "
                                    "else of the nearest below it the page "
                                    "offers (else the nearest above), as `video-info` lists them. "
                                    "\"compatible\": the most compatible, as the "
                                    "Download video window's \"Most compatible (H.264 + AAC)\": the best "
                                    "H.264 picture with AAC sound, in an MP4 "
                                    "(never converted)");
    quality->check(value_check([](const std::string& t) { return parse_quality_arg(t); }));
    // CLI11 records an exclusion on both options, so `-f` with `-q` is refused in either order.
    // The reader can therefore fill format and quality without deciding which wins.
    quality->excludes(format);
    b.option(s, "output", "-o,--output", "OUTPUT", "Folder to save into")->default_str(".");
    // The default is the word `none` itself, so the code that runs the command gets the same text
    // whether the option was left out or given as `none`.
    b.option(s, "subs", "--subs", "SUBS",
             "Subtitles to save beside the video: language codes from `video-info`, separated by commas "
             "(\"en,fr\"), "
             "\"all\" for every one the uploader gave, or \"none\"")
        ->default_str("none");
    b.flag(s, "auto_subs", "--auto-subs",
           "Take the subtitles from the site's automatic captions instead of the uploader's");
    b.flag(s, "embed_subs", "--embed-subs",
           "Put the subtitles into the video file instead of beside it (needs ffmpeg; MP4/MKV)");
    b.flag(s, "split_chapters", "--split-chapters",
           "Split the video into multiple files based on its chapters (needs ffmpeg)");
    b.option(s, "connections", "-c,--connections", "CONNECTIONS",
             "Connections per stream (1 to 128), as `get`'s: KZO's engine downloads the streams yt-dlp "
             "finds, one in "
             "pieces (HLS, DASH) this many pieces at once")
        ->check(connections_check())
        ->default_str(default_connections_text());
    b.option(
        s, "adapter", "--adapter", "ADAPTER",
        "The network adapter the downloads go through, as `get --adapter`: the engine's connections, and "
        "yt-dlp's (and the ffmpeg it starts)");
    add_proxy(b, s);
}

void add_playlist_info(Builder& b) {
    auto& s =
        b.subcommand("playlist-info",
                     "The videos of a playlist or a channel, listed as they come (needs `install-ytdlp`)");
    b.positional(s, "url", "URL", "The playlist's or channel's address")->required();
    add_playlist_range(b, s);
    add_proxy(b, s);
}

void add_playlist_get(Builder& b) {
    auto& s =
        b.subcommand("playlist-get",
                     "Download a playlist's or channel's videos one after another (needs `install-ytdlp`)");
    b.positional(s, "url", "URL", "The playlist's or channel's address")->required();
    // Unlike in `video-get`, the format has a default here, a yt-dlp selector for the best picture
    // joined with the best sound, or else the best single file. PlaylistGet::format is thus filled
    // by must() without a test.
    b.option(s, "format", "-f,--format", "FORMAT",
             "One quality for all: a selector such as \"bv*[height<=720]+ba/b[height<=720]\", \"ba\", "
             "\"mp3:0\" (as "
             "for `video-get`); by default each video's best")
        ->default_str("bv*+ba/b");
    b.option(s, "output", "-o,--output", "OUTPUT",
             "Folder to save into: a folder named after the list is made there")
        ->default_str(".");
    b.option(s, "connections", "-c,--connections", "CONNECTIONS",
             "Connections per stream (1 to 128), as for `video-get`")
        ->check(connections_check())
        ->default_str(default_connections_text());
    b.flag(s, "split_chapters", "--split-chapters",
           "Split each video into multiple files based on its chapters (needs ffmpeg)");
    add_playlist_range(b, s);
    add_proxy(b, s);
}

}  // namespace

void add_media_subcommands(Builder& b) {
    add_gallery_get(b);
    add_video_info(b);
    add_video_get(b);
    add_playlist_info(b);
    add_playlist_get(b);
}

void add_torrent_subcommands(Builder& b) {
    {
        auto& s =
            b.subcommand("torrent-create",
                         "Make a .torrent of a file or folder (no trackers; peers find it through the DHT)");
        b.positional(s, "path", "PATH", "The file or folder to share")->required();
        // There is no default for the file to write, so leaving `-o` out is a usage error, unlike
        // the folder options that fall back to `.`.
        b.option(s, "output", "-o,--output", "OUTPUT", "The .torrent file to write")->required();
    }
    {
        auto& s = b.subcommand("torrent-info", "What a torrent holds: its name, files (numbered) and size");
        b.positional(s, "source", "SOURCE", "A magnet link or a .torrent file")->required();
    }
    {
        auto& s = b.subcommand("torrent-get", "Download a torrent");
        b.positional(s, "source", "SOURCE", "A magnet link or a .torrent file")->required();
        b.option(s, "output", "-o,--output", "OUTPUT", "Folder to save into")->default_str(".");
        // `--files 0,2 --files 5` leaves two values, `0,2` and `5`. The validator sees one value
        // at a time and the commas stay in the text, so splitting is left to the reader.
        b.option(s, "files", "--files", "FILES",
                 "Only these files, by their numbers in `torrent-info` (e.g. 0,2); all by default")
            ->check(files_check())
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        b.option(s, "seconds", "--seconds", "SECONDS", "Stop after this many seconds (a test run)")
            ->check(count_check());
        b.flag(s, "use_existing", "--use-existing",
               "Use the torrent's files already in the folder: what matches the torrent is kept, the rest "
               "downloaded "
               "into them. Without it, such files stop the download");
    }
}

// Names are compared one after another and the first match builds its command; a name from another
// group falls through to nullopt. must() is used just for ids registered as required or with a
// default, and one() or read_u64 for optional values; using must() for those would make an absent
// option a program error.
std::optional<CliCommand> read_tool_subcommand(const std::string& name, const Matches& m) {
    if (name == "install-ytdlp") return InstallYtdlp{read_proxy(m)};
    if (name == "install-ffmpeg") return InstallFfmpeg{read_proxy(m)};
    if (name == "install-gallery-dl") return InstallGalleryDl{read_proxy(m)};
    if (name == "install-js-runtime") return InstallJsRuntime{read_proxy(m)};
    if (name == "update-helpers") return UpdateHelpers{read_proxy(m)};
    // The braces fill the members in the order GalleryGet declares them. Address and folder are
    // both text, so exchanging them would still compile.
    if (name == "gallery-get")
        return GalleryGet{m.must("url"), m.must("output"), read_u64(m, "limit"), m.one("adapter"),
                          read_proxy(m)};
    if (name == "video-info") return VideoInfo{m.must("url"), read_proxy(m)};
    if (name == "video-get") {
        VideoGet v;
        v.url = m.must("url");
        v.format = m.one("format");
        if (auto q = m.one("quality")) v.quality = accepted(parse_quality_arg(*q), "quality");
        v.output = m.must("output");
        v.subs = m.must("subs");
        v.auto_subs = m.flag("auto_subs");
        v.embed_subs = m.flag("embed_subs");
        v.split_chapters = m.flag("split_chapters");
        // accepted() has already held the number to at most 128, so narrowing it to 32 bits loses
        // nothing.
        v.connections = static_cast<std::uint32_t>(
            accepted(parse_ranged_arg(m.must("connections"), 1, 128), "connections"));
        v.adapter = m.one("adapter");
        v.proxy = read_proxy(m);
        return v;
    }
    if (name == "playlist-info")
        return PlaylistInfo{m.must("url"), must_u64(m, "from"), read_u64(m, "count"), read_proxy(m)};
    if (name == "playlist-get") {
        PlaylistGet p;
        p.url = m.must("url");
        p.format = m.must("format");
        p.output = m.must("output");
        p.connections = static_cast<std::uint32_t>(
            accepted(parse_ranged_arg(m.must("connections"), 1, 128), "connections"));
        p.split_chapters = m.flag("split_chapters");
        p.from = must_u64(m, "from");
        p.count = read_u64(m, "count");
        p.proxy = read_proxy(m);
        return p;
    }
    if (name == "torrent-create") return TorrentCreate{m.must("path"), m.must("output")};
    if (name == "torrent-info") return TorrentInfo{m.must("source")};
    if (name == "torrent-get") {
        TorrentGet t;
        t.source = m.must("source");
        t.output = m.must("output");
        // An absent `--files` leaves the optional without a list, which stands for all files;
        // emplace() creates the list before numbers are added. The values `0,2` and `5` become 0,
        // 2, 5, in the order given, and a repeated number is added again.
        if (auto values = m.all("files"); !values.empty()) {
            t.files.emplace();
            for (const auto& v : values) {
                std::size_t i = 0;
                for (;;) {
                    std::size_t comma = v.find(',', i);
                    // This split must match files_check piece for piece. A piece the check had not
                    // seen could be refused here, where accepted() ends the program.
                    auto piece = std::string_view(v).substr(
                        i, comma == std::string::npos ? std::string::npos : comma - i);
                    t.files->push_back(accepted(parse_count_arg(piece), "files"));
                    if (comma == std::string::npos) break;
                    i = comma + 1;
                }
            }
        }
        t.seconds = read_u64(m, "seconds");
        t.use_existing = m.flag("use_existing");
        return t;
    }
    return std::nullopt;
}

}  // namespace kzo::cli::detail
