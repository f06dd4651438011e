/*
 * Pins down the command line's grammar by feeding argument lists to parse_command_line() and
 * looking at either the parsed command or the error. An error carries a status and separate texts
 * for standard output and standard error, which is how help, version and usage errors are told
 * apart. The small helpers split a line into words, parse it and take out the expected command
 * type. A large table covers acceptance and refusal, and the tests after it check help pages,
 * field values, defaults and message texts. Nothing is downloaded or run; only parsing takes
 * place.
 */
#include "cli/definition.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace kzo::cli;

namespace {

// Splits at any run of whitespace and knows no quoting, so an argument that itself holds a blank
// can't be written this way and must be passed as a vector. An empty line gives an empty list.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// On a refused line this records a failure and hands back a default Cli, so the caller's checks go
// on without reading a missing value. ASSERT can't be used here because it returns without a
// value.
Cli parsed(const std::vector<std::string>& args) {
    auto r = parse_command_line(args);
    EXPECT_TRUE(r) << (r ? "" : r.error().err);
    return r ? *r : Cli{};
}
Cli parsed(const std::string& line) {
    return parsed(words(line));
}

// Takes the command out of the variant only if it holds T. Otherwise the failure is recorded and a
// default T returned, where std::get would throw. Calling it and dropping the result is thus a
// test of its own: the line parses, and to the right type.
template <class T>
T command(const std::string& line) {
    Cli c = parsed(line);
    EXPECT_TRUE(std::holds_alternative<T>(c.command)) << line << " gave variant " << c.command.index();
    return std::holds_alternative<T>(c.command) ? std::get<T>(c.command) : T{};
}

// Whether a command line is accepted (0), refused as a usage error (2), or ends the parse with help or
// version output (kEndsParse); words split at blanks.
constexpr int kEndsParse = 100;
struct Case {
    const char* line;
    int status;
};
// GoogleTest finds this through the argument's type, so it has to stay in the same namespace as
// Case. Without it a failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << "\"" << c.line << "\" -> " << c.status;
}

class Acceptance : public ::testing::TestWithParam<Case> {};

// Three outcomes are told apart. Help and version arrive as an error whose status is 0, so the
// failed result alone doesn't mean a mistake by the user. A usage error has to name the program on
// standard error and leave standard output empty, so that output read by a script isn't mixed with
// messages.
TEST_P(Acceptance, ParsesOrRefuses) {
    auto r = parse_command_line(words(GetParam().line));
    if (GetParam().status == 0) {
        EXPECT_TRUE(r) << GetParam().line << "\n" << (r ? "" : r.error().err);
    } else if (GetParam().status == kEndsParse) {
        ASSERT_FALSE(r) << GetParam().line;
        EXPECT_EQ(r.error().status, 0) << GetParam().line;
    } else {
        ASSERT_FALSE(r) << GetParam().line;
        EXPECT_EQ(r.error().status, GetParam().status) << GetParam().line;
        if (GetParam().status == 2) {
            EXPECT_NE(r.error().err.find("kivodownloadmanager-cli"), std::string::npos) << r.error().err;
            EXPECT_TRUE(r.error().out.empty());
        }
    }
}

// Rows sit at the edges of each rule. Connections run from 1 to 128, so 0 and 129 are refused.
// Counts take a plus sign but no minus or fraction. A flag takes no value, so --direct=yes fails.
// Giving an option twice is refused, except for those that collect values, such as -H and --files.
// The same text may differ by command: "nothex" is refused as a checksum by get but accepted by
// add, which keeps it as plain text.
INSTANTIATE_TEST_SUITE_P(
    EverySubcommand, Acceptance,
    ::testing::Values(
        // root
        Case{"--json", 2}, Case{"no-such-command", 2}, Case{"--json no-such-command", 2},
        Case{"status --json", 0}, Case{"--json status", 0},
        // get
        Case{"get https://example.com/a", 0}, Case{"get", 2}, Case{"get example.com", 2},
        Case{"get ftp://example.com/a", 0}, Case{"get https://e.com/a -c 1", 0},
        Case{"get https://e.com/a -c 128", 0}, Case{"get https://e.com/a -c 0", 2},
        Case{"get https://e.com/a -c 129", 2}, Case{"get https://e.com/a -c x", 2},
        Case{"get https://e.com/a --direct=yes", 2}, Case{"get https://e.com/a --referer a --referer b", 2},
        Case{"get https://e.com/a --referer a --referrer b", 2}, Case{"get https://e.com/a --output", 2},
        Case{"get https://e.com/a --checksum nothex", 2}, Case{"get https://e.com/a --dns cloudflare-doh", 2},
        Case{"get https://e.com/a --proxy ftp://h", 2}, Case{"get https://e.com/a --nope", 2},
        Case{"get https://e.com/a https://e.com/b", 2}, Case{"get https://e.com/a -H A:1 -H B:2", 0},
        Case{"get https://e.com/a --adapter any --dns quad9-tls --proxy system", 0},
        Case{"get https://e.com/a --ua x --user-agent y", 2}, Case{"get https://e.com/a --cookies x", 0},
        Case{"get https://e.com/a --dns https://dns.example/q", 0},
        Case{"get https://e.com/a --dns my-dns", 2},
        // resume
        Case{"resume a.kzo.json", 0}, Case{"resume", 2}, Case{"resume a.kzo.json --output x", 2},
        Case{"resume a.kzo.json -c 129", 2}, Case{"resume a.kzo.json --dns nextdns-plain", 2},
        Case{"resume a.kzo.json --checksum zz", 2}, Case{"resume a.kzo.json --proxy ftp://h", 2},
        Case{"resume a.kzo.json --direct --referrer r -c 4 --adapter wg0", 0}, Case{"resume a b", 2},
        // status
        Case{"status", 0}, Case{"list", 0}, Case{"status --limit +5", 0}, Case{"status --limit -1", 2},
        Case{"status --id x", 2}, Case{"status -l 1 -l 2", 2}, Case{"status extra", 2},
        // helpers
        Case{"install-ytdlp", 0}, Case{"install-deno --proxy none", 0}, Case{"install-ffmpeg extra", 2},
        Case{"update-helpers --proxy http://user:pw@h:1", 2},
        Case{"install-gallery-dl --proxy a --proxy b", 2}, Case{"install-js-runtime --proxy system", 0},
        Case{"install-ffmpeg --proxy socks4a://h:1080", 0}, Case{"install-ytdlp --proxy socks6://h", 2},
        Case{"update-helpers", 0},
        // media
        Case{"gallery-get u", 0}, Case{"gallery-get", 2}, Case{"gallery-get u --limit 0", 0},
        Case{"gallery-get u --limit -1", 2}, Case{"gallery-get u --limit 1.5", 2}, Case{"video-info word", 0},
        Case{"video-info", 2}, Case{"video-get u -f b", 0}, Case{"video-get u -q 720", 0},
        Case{"video-get u -f b -q 720", 2}, Case{"video-get u --quality compatible --format ba", 2},
        Case{"video-get u -q 0", 2}, Case{"video-get u --auto-subs=yes", 2}, Case{"video-get u -c 0", 2},
        Case{"video-get u -c 128", 0}, Case{"playlist-info u --from 0", 2},
        Case{"playlist-info u --count 0", 2}, Case{"playlist-info u --from 1 --count 1", 0},
        Case{"playlist-get u -c 129", 2}, Case{"playlist-get u -c 1", 0},
        // torrents
        Case{"torrent-create data", 2}, Case{"torrent-create data -o d.torrent", 0},
        Case{"torrent-info anything", 0}, Case{"torrent-get s --files 0,x", 2},
        Case{"torrent-get s --files 0,,2", 2}, Case{"torrent-get s --files 0,", 2},
        Case{"torrent-get s --seconds 0", 0}, Case{"torrent-get s --use-existing=1", 2},
        Case{"torrent-get", 2}, Case{"torrent-create -o d.torrent", 2}, Case{"torrent-get s --seconds -1", 2},
        Case{"torrent-get s --files 0 --files 2 -o out", 0}, Case{"torrent-info", 2},
        Case{"playlist-get u --from 0", 2}, Case{"playlist-get u -f ba --split-chapters --count 3", 0},
        Case{"video-get u --subs en,fr --embed-subs --split-chapters --adapter any", 0},
        Case{"video-get u --quality 720pp", 2}, Case{"gallery-get u --proxy socks5://ann@h:1080", 0},
        // actions
        Case{"pause 3 7 12", 0}, Case{"pause", 2}, Case{"start x", 2}, Case{"remove -1", 2},
        Case{"delete +4", 0}, Case{"add magnet:?xt=urn:btih:abc", 0}, Case{"add", 2},
        Case{"add u --later --later", 2}, Case{"add u --checksum nothex -s -p -l -f n -c Music -q Q", 0},
        Case{"add u --referer a --referrer b", 2}, Case{"add u v", 2},
        // queues, pair, api
        Case{"start-queue", 0}, Case{"start-queue Night", 0}, Case{"start-queue --queue A B", 2},
        Case{"stop-queue --queue A A", 2}, Case{"stop-queue A B", 2}, Case{"pair", 0}, Case{"pair now", 2},
        Case{"api on", 0}, Case{"api off", 0}, Case{"api ON", 2}, Case{"api 1", 2}, Case{"api", 2},
        // help and version end the parse with status 0
        Case{"--help", kEndsParse}, Case{"-h", kEndsParse}, Case{"help", kEndsParse},
        Case{"--version", kEndsParse}, Case{"-V", kEndsParse}, Case{"get --help", kEndsParse}));

TEST(Definition, HelpAndVersionGoToStandardOutputWithStatusZero) {
    // A page asked for on purpose goes to standard output with status 0, whichever way it is asked
    // for: as a flag, as the help word, or after a subcommand. The next test has the opposite
    // case.
    for (const char* line : {"--help", "-h", "help", "--version", "-V", "help get", "get --help"}) {
        auto r = parse_command_line(words(line));
        ASSERT_FALSE(r) << line;
        EXPECT_EQ(r.error().status, 0) << line;
        EXPECT_FALSE(r.error().out.empty()) << line;
        EXPECT_TRUE(r.error().err.empty()) << line;
    }
    EXPECT_EQ(parse_command_line({"--version"}).error().out, "kivodownloadmanager-cli 1.0.1\n");
}

// The same kind of help text as for --help, but nobody asked for it: it goes to standard error
// with status 2, so a script that lost its arguments sees a failure.
TEST(Definition, NoArgumentsShowsTheHelpOnStandardErrorAsAUsageError) {
    auto r = parse_command_line({});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().status, 2);
    EXPECT_TRUE(r.error().out.empty());
    EXPECT_NE(r.error().err.find("Subcommands:"), std::string::npos);
}

TEST(Definition, HelpListsTheSubcommandsInOrderWithoutHiddenNames) {
    std::string help = parse_command_line({"--help"}).error().out;
    std::size_t at = 0;
    // Covers indexes 0 to 24. A new subcommand needs this bound and the one in the test of
    // excluded options raised, or it goes unchecked.
    for (std::size_t i = 0; i < 25; ++i) {
        // The line break and indent before the name and the blank after it tie the match to a list
        // entry, so "get" isn't found inside "video-get" or in a description.
        std::string name = "\n  " + std::string(subcommand_name(i)) + " ";
        std::size_t next = help.find(name, at);
        ASSERT_NE(next, std::string::npos) << subcommand_name(i);
        // The next search starts at this match, so a name listed too early isn't found and the
        // order is checked along with the presence.
        at = next;
    }
    // Both names still parse, as the acceptance table shows; they are only left out of the list.
    EXPECT_EQ(help.find("install-deno "), std::string::npos);
    EXPECT_EQ(help.find("\n  list "), std::string::npos);
    EXPECT_NE(help.find("--json"), std::string::npos);
    // The long description, first in the help, ends with the web address of the command-line guide.
    EXPECT_TRUE(
        help.starts_with("Kivo Download Manager command line: downloads, videos and torrents without "
                         "the window, and the running app's automation API. Guide: "
                         "https://kivo-downloads.github.io/kivodownloadmanager/help/"
                         "command-line.html\n"))
        << help;
    // First and last occurrence being the same position means the guide is named exactly once.
    EXPECT_EQ(help.find("Guide: "), help.rfind("Guide: ")) << help;
    EXPECT_EQ(help.find(".example"), std::string::npos) << help;
    // -h shows the short description only.
    EXPECT_EQ(parse_command_line({"-h"}).error().out.find("Guide:"), std::string::npos);
}

// Hidden spellings are accepted by the parser but must not show on the page, where only the main
// spelling appears.
TEST(Definition, HelpPagesHideAliasesAndKeepTheirOwnTexts) {
    std::string get = parse_command_line({"get", "--help"}).error().out;
    EXPECT_EQ(get.find("--referrer"), std::string::npos);
    EXPECT_EQ(get.find("--ua"), std::string::npos);
    EXPECT_EQ(get.find("--cookies"), std::string::npos);
    EXPECT_NE(get.find("--user-agent"), std::string::npos);
    std::string update = parse_command_line({"update-helpers", "--help"}).error().out;
    EXPECT_NE(update.find("(as for the install commands)"), std::string::npos);
    std::string install = parse_command_line({"install-gallery-dl", "--help"}).error().out;
    EXPECT_NE(install.find("KZO_PROXY_PASSWORD"), std::string::npos);
    std::string resume = parse_command_line({"resume", "--help"}).error().out;
    // Positions are compared to fix the order of the options on the page: --direct is listed
    // before --proxy.
    EXPECT_LT(resume.find("--direct"), resume.find("--proxy"));
}

// A helper subcommand's help page starts with its description, word for word.
TEST(Definition, HelperHelpPagesStartWithTheirDescriptions) {
    struct Described {
        const char* name;
        const char* description;
    };
    // The adjacent literals join into one long line with a single line break at the end, so the
    // check also requires that the page doesn't wrap the description.
    for (const Described& c :
         {Described{"install-ffmpeg",
                    "Install (or update) ffmpeg, for the video qualities that merge video "
                    "and audio: kivo-downloads's LGPL build, checked against its "
                    "release's SHA-256 list (x64 and ARM64 Windows; elsewhere the "
                    "system's, and on 32-bit Windows one chosen in Helpers)\n"}}) {
        std::string help = parse_command_line({c.name, "--help"}).error().out;
        EXPECT_TRUE(help.starts_with(c.description)) << help;
    }
}

// The two spellings count as two options that exclude each other, which is why the message can
// name both. For the referer pair the wording is the same whichever is typed first.
TEST(Definition, AnOptionGivenUnderTwoSpellingsNamesBoth) {
    struct Spelled {
        const char* line;
        const char* says;
    };
    for (const Spelled& c :
         {Spelled{"get https://e.com/a --referer a --referrer b", "--referer excludes --referrer"},
          Spelled{"get https://e.com/a --referrer b --referer a", "--referer excludes --referrer"},
          Spelled{"add u --referer a --referrer b", "--referer excludes --referrer"},
          Spelled{"get https://e.com/a --ua x --user-agent y", "excludes --ua"}}) {
        auto r = parse_command_line(words(c.line));
        ASSERT_FALSE(r) << c.line;
        EXPECT_EQ(r.error().status, 2) << c.line;
        EXPECT_NE(r.error().err.find(c.says), std::string::npos) << c.line << ": " << r.error().err;
    }
}

// Every exclusion note has to be followed by a name; a blank or a line break right after the label
// means the note is empty. Pages without such a note pass with nothing to check.
TEST(Definition, HelpPagesNameWhatEachOptionExcludes) {
    for (std::size_t i = 0; i < 25; ++i) {
        const std::string name(subcommand_name(i));
        std::string help = parse_command_line({name, "--help"}).error().out;
        for (std::size_t at = help.find("Excludes: "); at != std::string::npos;
             at = help.find("Excludes: ", at + 1)) {
            // The label "Excludes: " is 10 characters long with its blank, so this is the position
            // of the first character of the name. The size check comes first because the label
            // could end the page.
            const std::size_t after = at + 10;
            EXPECT_TRUE(after < help.size() && help[after] != ' ' && help[after] != '\n') << name << ":\n"
                                                                                          << help;
        }
    }
}

// The flag belongs to the whole command line rather than to one subcommand, so it may stand before
// the subcommand, at the end, or between a subcommand's own options.
TEST(Definition, JsonFlagAnywhere) {
    EXPECT_FALSE(parsed("status").json);
    EXPECT_TRUE(parsed("--json status").json);
    EXPECT_TRUE(parsed("status --limit 3 --json").json);
    EXPECT_TRUE(parsed("get https://e.com/a --json -o x").json);
}

TEST(Definition, GetDefaultsAndFields) {
    Get g = command<Get>("get https://example.com/a.zip");
    EXPECT_EQ(g.url.text, "https://example.com/a.zip");
    EXPECT_EQ(g.output, ".");
    // These are optionals, so "not given" stays distinct from any value the user could type. The
    // output directory is different: it has a real default, the current directory.
    EXPECT_FALSE(g.connections || g.referer || g.user_agent || g.cookie || g.checksum || g.dns || g.adapter ||
                 g.proxy);
    EXPECT_TRUE(g.headers.empty());
    EXPECT_FALSE(g.direct);

    // Each literal but the last ends in a blank; without it two arguments would run together when
    // the joined text is split into words. The aliases --ua and --cookies fill the same fields as
    // the main spellings.
    Get full = command<Get>(
        "get -o out -c 4 -H A:1 --header B:2 --referrer R --ua UA --cookies - "
        "--checksum md5:d41d8cd98f00b204e9800998ecf8427e --dns quad9-tls --adapter wg0 --proxy none --direct "
        "https://example.com/a.zip");
    EXPECT_EQ(full.output, "out");
    EXPECT_EQ(full.connections, 4u);
    EXPECT_EQ(full.headers, (std::vector<std::string>{"A:1", "B:2"}));
    EXPECT_EQ(full.referer, "R");
    EXPECT_EQ(full.user_agent, "UA");
    // The dash is kept as it was typed; parsing gives it no other meaning.
    EXPECT_EQ(full.cookie, "-");
    ASSERT_TRUE(full.checksum);
    // The prefix before the colon picks the algorithm, and the digits after it must be valid
    // hexadecimal for get to accept them.
    EXPECT_EQ(full.checksum->algorithm, ExpectedChecksum::Algorithm::Md5);
    ASSERT_TRUE(full.dns);
    EXPECT_EQ(full.dns->label, "Quad9 (tls)");
    EXPECT_EQ(full.adapter, "wg0");
    ASSERT_TRUE(full.proxy);
    // "none" is a choice in its own right: the optional is filled and its form is None, whereas
    // leaving the option out leaves the optional empty.
    EXPECT_EQ(full.proxy->form, ProxyChoice::Form::None);
    EXPECT_TRUE(full.direct);
    // Compares whole records, so neither the short or long form nor the place of the option may
    // leave a trace in the result.
    EXPECT_EQ(command<Get>("get -o x https://e.com/a"), command<Get>("get https://e.com/a --output x"));
}

// The state path is taken as text, so a file that doesn't exist still parses here.
TEST(Definition, ResumeDefaults) {
    Resume r = command<Resume>("resume /no/such/file.kzo.json");
    EXPECT_EQ(r.state, "/no/such/file.kzo.json");
    EXPECT_FALSE(r.connections || r.proxy || r.dns || r.checksum);
    EXPECT_TRUE(r.headers.empty());
    EXPECT_FALSE(r.direct);
}

TEST(Definition, StatusAndItsOldName) {
    // A bare command must equal a default-built record, so a default changed in the parser but not
    // in the type shows up here.
    EXPECT_EQ(command<Status>("status"), Status{});
    EXPECT_EQ(command<Status>("list -s Complete -l 0"),
              command<Status>("status --status Complete --limit 0"));
    Status s = command<Status>("status --id 0 -s x --search y -c z -q w -l +5");
    // Zero is a value the user gave, not a sign of absence; the comparison fails on an empty
    // optional. A leading plus is accepted too, so +5 is 5.
    EXPECT_EQ(s.id, 0u);
    EXPECT_EQ(s.status, "x");
    EXPECT_EQ(s.search, "y");
    EXPECT_EQ(s.category, "z");
    EXPECT_EQ(s.queue, "w");
    EXPECT_EQ(s.limit, 5u);
}

TEST(Definition, HelperInstalls) {
    EXPECT_FALSE(command<InstallYtdlp>("install-ytdlp").proxy);
    // The alias gives the same type as install-js-runtime, so the code that carries out the
    // command needn't know which name was typed.
    auto deno = command<InstallJsRuntime>("install-deno --proxy none");
    ASSERT_TRUE(deno.proxy);
    EXPECT_EQ(deno.proxy->form, ProxyChoice::Form::None);
    EXPECT_TRUE(command<UpdateHelpers>("update-helpers --proxy system").proxy);
    command<InstallFfmpeg>("install-ffmpeg");
    command<InstallGalleryDl>("install-gallery-dl");
}

TEST(Definition, MediaDefaults) {
    GalleryGet g = command<GalleryGet>("gallery-get u");
    EXPECT_EQ(g.output, ".");
    EXPECT_FALSE(g.limit || g.adapter || g.proxy);
    // A limit of 0 is kept as 0 and must not turn into "no limit given", which is the empty
    // optional checked above.
    EXPECT_EQ(command<GalleryGet>("gallery-get u --limit 0").limit, 0u);

    VideoGet v = command<VideoGet>("video-get u");
    // The values are listed in the order of the type's fields, so adding or moving a field of
    // VideoGet means changing this line as well.
    EXPECT_EQ(v, (VideoGet{"u", {}, {}, ".", "none", false, false, false, 8, {}, {}}));
    EXPECT_EQ(command<VideoGet>("video-get --subs en,fr u").subs, "en,fr");
    // The unit is optional: 720p and plain 720 are both accepted and a height is stored as a
    // number, while 720pp is refused in the acceptance table.
    EXPECT_EQ(command<VideoGet>("video-get u -q 720p").quality,
              (QualityChoice{QualityChoice::Form::Height, 720}));

    PlaylistGet p = command<PlaylistGet>("playlist-get u");
    EXPECT_EQ(p.format, "bv*+ba/b");
    EXPECT_EQ(p.output, ".");
    EXPECT_EQ(p.connections, 8u);
    // Positions in a playlist count from 1, so 1 is the default start and the acceptance table
    // refuses --from 0.
    EXPECT_EQ(p.from, 1u);
    EXPECT_FALSE(p.count || p.split_chapters);
    PlaylistInfo i = command<PlaylistInfo>("playlist-info u --from 3 --count 2");
    EXPECT_EQ(i.from, 3u);
    EXPECT_EQ(i.count, 2u);
    EXPECT_EQ(command<VideoInfo>("video-info word").url, "word");
}

TEST(Definition, Torrents) {
    TorrentGet t = command<TorrentGet>("torrent-get s");
    EXPECT_EQ(t, (TorrentGet{"s", ".", std::nullopt, std::nullopt, false}));
    using Ids = std::vector<std::uint64_t>;
    // A comma list and a repeated option give the same ids, and the order typed is kept: "2,0"
    // stays {2, 0} and isn't sorted. Ids start at 0, unlike playlist positions.
    EXPECT_EQ(command<TorrentGet>("torrent-get s --files 0,2").files, (Ids{0, 2}));
    EXPECT_EQ(command<TorrentGet>("torrent-get s --files 0 --files 2").files, (Ids{0, 2}));
    EXPECT_EQ(command<TorrentGet>("torrent-get s --files 2,0").files, (Ids{2, 0}));
    // Zero seconds is held as 0, apart from the empty optional that a bare torrent-get has.
    EXPECT_EQ(command<TorrentGet>("torrent-get s --seconds 0 --use-existing").seconds, 0u);
    EXPECT_EQ(command<TorrentCreate>("torrent-create d -o d.torrent"), (TorrentCreate{"d", "d.torrent"}));
    EXPECT_EQ(command<TorrentInfo>("torrent-info magnet:?xt=1").source, "magnet:?xt=1");
}

TEST(Definition, AutomationRecords) {
    EXPECT_EQ(command<Pause>("pause 3 7 12").ids, (std::vector<std::uint64_t>{3, 7, 12}));
    EXPECT_EQ(command<Delete>("delete +4").ids, (std::vector<std::uint64_t>{4}));
    command<Start>("start 1");
    command<Remove>("remove 1");
    // Only the address is given, so the output is empty here rather than the current directory
    // that get falls back to.
    Add a = command<Add>("add ftp://h/f");
    EXPECT_EQ(a.url, "ftp://h/f");
    EXPECT_FALSE(a.output || a.later || a.silent || a.is_private);
    Add b = command<Add>("add u -o d -f n -c C -q Q --checksum x -r R --ua U --cookie K -l -s -p");
    EXPECT_EQ(b.output, std::filesystem::path("d"));
    EXPECT_EQ(b.name, "n");
    // No check of form takes place at this point, so a malformed checksum doesn't stop the parse
    // as it would with get.
    EXPECT_EQ(b.checksum, "x");  // plain text here
    EXPECT_TRUE(b.later && b.silent && b.is_private);
    EXPECT_EQ(command<StartQueue>("start-queue"), StartQueue{});
    // A queue can be named by position or with --queue, and the two land in different fields.
    // Giving both at once is refused in the acceptance table.
    EXPECT_EQ(command<StartQueue>("start-queue Night").name, "Night");
    EXPECT_EQ(command<StopQueue>("stop-queue -q Night").queue, "Night");
    // Passed as a list because the name holds blanks: words() would split it into three arguments,
    // and only one is allowed. Comparing the whole variant checks the type and both fields, with
    // the option's field left empty.
    EXPECT_EQ(parsed(std::vector<std::string>{"start-queue", "Main download queue"}).command,
              CliCommand(StartQueue{std::nullopt, "Main download queue"}));
    command<Pair>("pair");
    EXPECT_EQ(command<Api>("api off").state, "off");
}

// A message needs both halves to be useful: which option was wrong and why. The range is written
// with both ends included, matching the table, where 1 and 128 pass.
TEST(Definition, UsageErrorsNameTheArgumentAndTheReason) {
    auto r = parse_command_line(words("get https://e.com/a --dns nextdns-plain"));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().err.find("NextDNS isn't offered as plain"), std::string::npos) << r.error().err;
    EXPECT_NE(r.error().err.find("--dns"), std::string::npos) << r.error().err;
    auto c = parse_command_line(words("get https://e.com/a -c 129"));
    EXPECT_NE(c.error().err.find("129 is not in 1..=128"), std::string::npos) << c.error().err;
    EXPECT_NE(c.error().err.find("Usage: kivodownloadmanager-cli get"), std::string::npos) << c.error().err;
}

// A misspelled subcommand must be reported by its own name, before any complaint about the options
// after it, which the parser can't judge without knowing the subcommand.
TEST(Definition, AWordThatNamesNoSubcommandIsNamedAsUnknown) {
    for (const char* line : {"stauts", "--json stauts --limit 3", "gett https://e.com/a"}) {
        auto r = parse_command_line(words(line));
        ASSERT_FALSE(r) << line;
        EXPECT_EQ(r.error().status, 2) << line;
        EXPECT_EQ(r.error().out, "") << line;
        // Picks the word the message must name: for "--json stauts --limit 3" the first word is
        // the flag, so index 1 is taken; for "gett" with an address it is index 0.
        const std::string word = words(line)[words(line)[0] == "--json" ? 1 : 0];
        EXPECT_TRUE(r.error().err.starts_with("error: the subcommand '" + word + "' wasn't recognized\n\n"))
            << r.error().err;
        EXPECT_NE(r.error().err.find("Usage: kivodownloadmanager-cli [OPTIONS] SUBCOMMAND"),
                  std::string::npos)
            << r.error().err;
    }
    // Only options, or nothing the parser could read as a word: a subcommand is missing.
    for (const char* line : {"--json", "--nonsense"}) {
        auto r = parse_command_line(words(line));
        ASSERT_FALSE(r) << line;
        EXPECT_EQ(r.error().status, 2) << line;
        // The status is 2 in both groups, so only the text can show that no unknown word was
        // reported here.
        EXPECT_EQ(r.error().err.find("wasn't recognized"), std::string::npos) << r.error().err;
    }
}

}  // namespace
