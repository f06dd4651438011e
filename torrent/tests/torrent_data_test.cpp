/*
 * Checks what is read out of .torrent bytes and how a failure to read or use them is worded. Most
 * tests build bencoded bytes in memory from a spec, pass them to a reader and compare the whole
 * result, so defaults of the fixture show up in the expected values. Failures travel as typed
 * TorrentError values and become text when they are shown. The wording tests switch the
 * process-wide active language to German and must put English back, because other checks here
 * compare English text.
 */
#include "torrent/torrent_data.hpp"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "engine/request/running.hpp"
#include "i18n/active_language.hpp"
#include "i18n/translate.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/io_error_from_code.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/names.hpp"
#include "torrent/renames.hpp"
#include "torrent/tests/bencode_fixture.hpp"
#include "torrent/torrent_error.hpp"

namespace kzo::torrent {
namespace {

using testing::bdict;
using testing::blist;
using testing::bstr;
using testing::bstrings;
using testing::FileSpec;
using testing::make_torrent;
using testing::TorrentSpec;

// The limit itself is still accepted and one byte more is refused. The content is just 'x', so
// this step looks at the size and leaves parsing to the other readers.
TEST(ReadTorrentFile, TheSizeLimitIsExact) {
    kzo::testing::TempDir dir;
    const auto at_limit = dir.path() / "limit.torrent";
    ASSERT_TRUE(platform::write_text_file(at_limit, std::string(kMaxTorrentFileBytes, 'x')));
    EXPECT_EQ(read_torrent_file(at_limit)->size(), kMaxTorrentFileBytes);
    const auto over = dir.path() / "over.torrent";
    ASSERT_TRUE(platform::write_text_file(over, std::string(kMaxTorrentFileBytes + 1, 'x')));
    auto refused = read_torrent_file(over);
    ASSERT_FALSE(refused);
    // The error is a variant: too large is a kind of its own, while a failed read carries the
    // platform's IoError.
    EXPECT_TRUE(std::holds_alternative<TorrentFileTooLarge>(refused.error()));
    EXPECT_EQ(engine::run_error_log_text(torrent_file_failure(refused.error())),
              "larger than a .torrent file can be");
    // An I/O failure keeps its kind and its own text all the way to the run log, with no torrent
    // wording put around it.
    auto missing = read_torrent_file(dir.path() / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(std::get<platform::IoError>(missing.error()).kind, platform::IoErrorKind::NotFound);
    EXPECT_EQ(engine::run_error_log_text(torrent_file_failure(missing.error())),
              std::get<platform::IoError>(missing.error()).text);
}

// Path parts are joined with a backslash, and padding files stay in the list, flagged true, so a
// file's index in the list is its index in the torrent. A saved rename replaces the path of the
// one real file, wherever it stands.
TEST(ReadTorrentFiles, PathsLengthsPaddingAndSavedRenames) {
    // The spec's default length is the 100 expected below.
    TorrentSpec single;
    single.name = "movie.mkv";
    EXPECT_EQ(*read_torrent_files(make_torrent(single)),
              (std::vector<TorrentFileEntry>{{"movie.mkv", 100, false}}));

    // The "p" attribute marks padding. Of the three entries one is real, so this still counts as a
    // single-file torrent for renames.
    const std::string padded = make_torrent(
        testing::multi_file({{{".pad", "1"}, 5, "p"}, {{"a", "b.txt"}, 20}, {{".pad", "2"}, 7, "p"}}));
    EXPECT_EQ(
        *read_torrent_files(padded),
        (std::vector<TorrentFileEntry>{{".pad\\1", 5, true}, {"a\\b.txt", 20, false}, {".pad\\2", 7, true}}));
    kzo::testing::TempDir session;
    RenameTable renames;
    // Renames are kept by info hash, so the same hash must be used to set, find and remove one.
    const std::string hash = *info_hash_hex(padded);
    set_rename(renames, session.path(), hash, "renamed\\film.mkv");
    // The rename lands on index 1, the real file, and not on the padding at index 0.
    EXPECT_EQ((*read_torrent_files(padded, &renames))[1].path, "renamed\\film.mkv");
    EXPECT_EQ((*read_torrent_files(padded, &renames))[0].path, ".pad\\1");
    EXPECT_EQ((*read_torrent_files(padded))[1].path, "a\\b.txt") << "no session: the metadata's name";
    // Without a rename table this gives the metadata's name too, although a rename is set at this
    // point.
    EXPECT_EQ(single_file_name(padded), "a\\b.txt");

    const std::string two = make_torrent(testing::multi_file({{{"one"}}, {{"two"}}}));
    // A rename is stored for this torrent as well, so the next check shows that the reader ignores
    // it, not that it is absent.
    set_rename(renames, session.path(), *info_hash_hex(two), "x");
    EXPECT_EQ((*read_torrent_files(two, &renames))[0].path, "one")
        << "a torrent of two real files is never renamed";
    EXPECT_FALSE(single_file_name(two));
    remove_rename(renames, session.path(), hash);
    remove_rename(renames, session.path(), *info_hash_hex(two));
}

// Each reader fails in its own form: an error where the result has an error type, no value for the
// magnet link and the done bytes, an empty list for the trackers. A caller of the tracker list
// can't tell junk from a torrent without trackers.
TEST(TorrentReaders, BytesThatAreNoTorrent) {
    const std::string junk = "not bencoded";
    EXPECT_EQ(read_torrent_files(junk).error(), TorrentError(NotATorrent{}));
    EXPECT_EQ(info_hash_hex(junk).error(), TorrentError(NotATorrent{}));
    EXPECT_FALSE(magnet_link_of_torrent(junk));
    // The bitfield claims eight finished pieces, yet without readable metadata there is nothing to
    // share them out to.
    EXPECT_FALSE(bytes_done_per_file(junk, "\xff"));
    EXPECT_TRUE(torrent_trackers(junk).empty());
}

TEST(TorrentReaders, InfoHashIsTheSha1OfTheInfoBytes) {
    // The info dictionary "d6:lengthi1e4:name1:x12:piece lengthi16384e6:pieces20:xxxxxxxxxxxxxxxxxxxxe".
    TorrentSpec spec;
    // Name and length are set here, while the piece length and the 20 bytes of pieces come from
    // the spec's defaults. The hash covers these exact bytes, so a changed default in the fixture
    // changes the expected value.
    spec.name = "x";
    spec.single_length = 1;
    EXPECT_EQ(*info_hash_hex(make_torrent(spec)), "f8b4708cabcee64324dbff222c0aeb9c5746cff7");
}

// Form encoding turns a space into "+", and ":" and "/" into %3A and %2F. The hash goes first,
// then dn, then tr.
TEST(MagnetLinkOfTorrent, NameAndTrackersInFormEncoding) {
    TorrentSpec spec;
    spec.name = "My File";
    spec.top = {{"announce", bstr("http://t.example.org:6969/announce")}};
    const std::string bytes = make_torrent(spec);
    EXPECT_EQ(magnet_link_of_torrent(bytes),
              "magnet:?xt=urn:btih:" + *info_hash_hex(bytes) +
                  "&dn=My+File&tr=http%3A%2F%2Ft.example.org%3A6969%2Fannounce");
    // A missing name or tracker drops its whole parameter; no empty "dn=" or "tr=" is left behind.
    spec.name.reset();
    spec.top.clear();
    const std::string bare = make_torrent(spec);
    EXPECT_EQ(magnet_link_of_torrent(bare), "magnet:?xt=urn:btih:" + *info_hash_hex(bare));
}

// Tiers are flattened in order, each address is trimmed, and repeats are dropped after trimming:
// {a}, {b, " a "} gives a, b. When announce-list is there, announce is not read, which is why "c"
// is missing.
TEST(TorrentTrackers, TiersBeforeAnnounce) {
    // A name alone is enough here: the tracker reader doesn't ask for a valid file layout.
    const std::string info = bdict({{"name", bstr("x")}});
    EXPECT_EQ(torrent_trackers(bdict({{"announce", bstr("c")},
                                      {"announce-list", blist({bstrings({"a"}), bstrings({"b", " a "})})},
                                      {"info", info}})),
              (std::vector<std::string>{"a", "b"}));
    // An announce-list with nothing in its tiers still wins over announce, so the result is empty
    // and not "c".
    EXPECT_TRUE(torrent_trackers(bdict({{"announce", bstr("c")},
                                        {"announce-list", blist({bstrings({}), bstrings({})})},
                                        {"info", info}}))
                    .empty());
    // With no announce-list, the single announce address is used, trimmed in the same way.
    EXPECT_EQ(torrent_trackers(bdict({{"announce", bstr(" c ")}, {"info", info}})),
              (std::vector<std::string>{"c"}));
}

// File a covers bytes 0 to 9 and b bytes 10 to 29. With pieces of 16 bytes, piece 0 holds all of a
// and 6 bytes of b, and piece 1 holds the remaining 14, a short last piece.
TEST(BytesDonePerFile, OverlapOfEachFileWithTheDonePieces) {
    TorrentSpec spec = testing::multi_file({{{"a"}, 10}, {{"b"}, 20}});
    spec.piece_length = 16;
    const std::string bytes = make_torrent(spec);
    // The highest bit of the first byte is piece 0, so 0x80 means piece 0 alone and 0x40 piece 1
    // alone.
    EXPECT_EQ(bytes_done_per_file(bytes, "\x80"), (std::vector<std::uint64_t>{10, 6}));
    EXPECT_EQ(bytes_done_per_file(bytes, "\x40"), (std::vector<std::uint64_t>{0, 14}));
    // Two pieces need one byte; a spare zero byte after it is accepted. The length 2 is given
    // because a plain literal would end at its zero byte.
    EXPECT_EQ(bytes_done_per_file(bytes, std::string("\xc0\x00", 2)), (std::vector<std::uint64_t>{10, 20}));
    // A bitfield too short for the pieces gives no answer, not a row of zeros.
    EXPECT_FALSE(bytes_done_per_file(bytes, ""));
}

// The flag decides which rule is reported when a name breaks several. "a/b?" has both a separator
// and a question mark: with the flag the Windows character is named, without it the separator. A
// name that breaks one rule gets the same answer either way.
TEST(CheckNewTorrentName, WindowsChecksFirstOrNot) {
    struct Case {
        std::string name;
        bool windows_first;
        // Empty when the name must be accepted.
        std::optional<std::string_view> why;
    };
    const std::vector<Case> cases = {
        {"what?", true, "a character Windows doesn't allow in a name"},
        {"what?", false, "a character Windows doesn't allow in a name"},
        {"a/b?", true, "a character Windows doesn't allow in a name"},
        {"a/b?", false, "a separator or control character in a name"},
        {"CON", true, "a Windows device name (CON, NUL, COM1\u2026)"},
        {"CON", false, "a Windows device name (CON, NUL, COM1\u2026)"},
        {"fine name.txt", true, std::nullopt},
    };
    for (const Case& c : cases) {
        auto result = check_new_torrent_name(c.name, c.windows_first);
        if (!c.why) {
            EXPECT_TRUE(result) << c.name;
            continue;
        }
        // An ASSERT, because error() below may be read just when there is no value.
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), TorrentError(UnsafeName{c.name, std::string(*c.why)})) << c.name;
    }
}

// The English wording and the debug form are separate outputs: the debug form quotes the fields
// and names the kind, so it can tell apart errors whose text is alike. Engine words pass through
// unchanged, even when empty.
TEST(TorrentError, DisplayTexts) {
    EXPECT_EQ(describe(NotATorrent{}), "this is not a magnet link or a .torrent file");
    EXPECT_EQ(describe(BadPieces{}), "this .torrent file is damaged: its pieces don't match its files");
    EXPECT_EQ(
        describe(UnsafeName{"a/CON.txt", "a Windows device name (CON, NUL, COM1\u2026)"}),
        "this torrent has a file name that isn't safe to write here: a/CON.txt (a Windows device name (CON, "
        "NUL, COM1\u2026))");
    EXPECT_EQ(describe(MetadataTimeout{}), "no peer sent the torrent's file list in time");
    EXPECT_EQ(describe(Unknown{}), "this torrent is not in the list");
    EXPECT_EQ(describe(Engine{""}), "");
    EXPECT_EQ(debug_form(UnsafeName{"a", "b"}), "UnsafeName { path: \"a\", why: \"b\" }");
    EXPECT_EQ(debug_form(Engine{"x"}), "Engine(\"x\")");
}

// Each failure keeps its kind until it is shown: the log's English is what it always was, and a window, a
// row or the console words it in the language active then, the name rule inside it too.
TEST(TorrentError, EachKindIsWordedInTheLanguageActiveWhenShown) {
    // One error with its wording in both languages. The log form must match the English even while
    // German is active.
    struct Case {
        TorrentError error;
        std::string english;
        std::string german;
    };
    const std::string unsafe = "this torrent has a file name that isn't safe to write here: ";
    const std::string unsicher =
        "dieser Torrent enthält einen Dateinamen, der sich hier nicht sicher schreiben "
        "lässt: ";
    // The errors are built before the language is switched, so none can carry German text from its
    // making. Text inside a sentence is translated too, such as the bencode fault or the name
    // rule. "another rule" is no known rule and passes through in English inside the German
    // sentence; the system's own message for a session folder stays the same in both.
    const std::vector<Case> cases{
        {NotATorrent{}, "this is not a magnet link or a .torrent file",
         "das ist weder ein Magnet-Link noch eine .torrent-Datei"},
        {NotATorrent{BencodeFault{BencodeFaultKind::UnsortedKey, {}, "length", "name"}},
         "this .torrent file can't be read: its info section is not canonical bencode: the key \"length\" "
         "after "
         "\"name\" (keys must be sorted)",
         "diese .torrent-Datei lässt sich nicht lesen: ihr Info-Abschnitt ist kein kanonisches Bencode: der "
         "Schlüssel \"length\" nach \"name\" (Schlüssel müssen sortiert sein)"},
        {BadPieces{}, "this .torrent file is damaged: its pieces don't match its files",
         "diese .torrent-Datei ist beschädigt: ihre Stücke passen nicht zu ihren Dateien"},
        {UnsafeName{"a/CON.txt", std::string(kDeviceName)},
         unsafe + "a/CON.txt (a Windows device name (CON, NUL, COM1\u2026))",
         unsicher + "a/CON.txt (ein Windows-Gerätename (CON, NUL, COM1\u2026))"},
        {UnsafeName{"a/A.txt", std::string(kCaseTwins)},
         unsafe + "a/A.txt (two files whose names differ only by letter case)",
         unsicher + "a/A.txt (zwei Dateien, deren Namen sich nur in der Groß- und Kleinschreibung "
                    "unterscheiden)"},
        {UnsafeName{"x", "another rule"}, unsafe + "x (another rule)", unsicher + "x (another rule)"},
        {MetadataTimeout{}, "no peer sent the torrent's file list in time",
         "kein Peer hat die Dateiliste des Torrents rechtzeitig gesendet"},
        {Unknown{}, "this torrent is not in the list", "dieser Torrent ist nicht in der Liste"},
        {SessionStopped{}, "the torrent session was stopped", "die Torrent-Sitzung wurde beendet"},
        {NotResolved{}, "torrent is not resolved", "die Dateiliste des Torrents ist noch nicht bekannt"},
        {PauseInError{}, "can't pause torrent in error state",
         "ein Torrent im Fehlerzustand lässt sich nicht anhalten"},
        {StillInitializing{}, "can't update initializing torrent",
         "ein Torrent, der noch initialisiert wird, lässt sich nicht ändern"},
        {NoSuchFile{7}, "only_files contains invalid value 7", "only_files enthält den ungültigen Wert 7"},
        {OtherTorrent{"aaaa", "bbbb"}, "the session answered with another torrent (aaaa) for bbbb",
         "die Sitzung antwortete mit einem anderen Torrent (aaaa) für bbbb"},
        {AlreadyStarted{}, "the torrent was started instead of listed",
         "der Torrent wurde gestartet, statt nur seine Dateiliste zu lesen"},
        {GoneWhileChecking{}, "invalid torrent handle", "ungültiges Torrent-Handle"},
        {NotInEngine{}, "invalid torrent handle used", "ungültiges Torrent-Handle verwendet"},
        {InfoRefused{InfoRule::ZeroPieceLength}, "torrent with a piece length of 0",
         "Torrent mit einer Stücklänge von 0"},
        {InfoRefused{InfoRule::TooManyPieces}, "torrent has more pieces or chunks than can be counted",
         "der Torrent hat mehr Stücke oder Blöcke, als sich zählen lassen"},
        {InfoRefused{InfoRule::PathTraversal}, "path traversal detected, \"..\" in filename",
         "Pfadüberschreitung erkannt: \"..\" im Dateinamen"},
        // The engine's own words are kept as they came, even where a kind of the wrapper's reads the same.
        {Engine{"invalid torrent handle used"}, "invalid torrent handle used", "invalid torrent handle used"},
        {SessionFolder{platform::io_error_from(std::make_error_code(std::errc::not_a_directory))},
         std::make_error_code(std::errc::not_a_directory).message(),
         std::make_error_code(std::errc::not_a_directory).message()},
    };
    // The first three checks run in English, the next three values are taken in German. This
    // covers the direct text, the text by way of a run error, and the log text.
    for (const Case& c : cases) {
        EXPECT_EQ(describe(c.error), c.english) << debug_form(c.error);
        EXPECT_EQ(torrent_failure_text(c.error), c.english) << debug_form(c.error);
        EXPECT_EQ(engine::run_error_text(torrent_run_error(c.error)), c.english) << debug_form(c.error);
        i18n::apply_language_choice("de");
        // The German results are kept as strings and compared after the switch back, since these
        // functions word the error at the moment of the call.
        const std::string shown = torrent_failure_text(c.error);
        const std::string row = engine::run_error_text(torrent_run_error(c.error));
        // The log text is taken while German is active, to show that it does not follow the active
        // language.
        const std::string logged = describe(c.error);
        // Put back before the comparisons and before the next pass, whose first checks expect
        // English.
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(shown, c.german) << debug_form(c.error);
        EXPECT_EQ(row, c.german) << debug_form(c.error);
        EXPECT_EQ(logged, c.english) << debug_form(c.error);
    }
}

// Every name rule is a row of its own, in every sentence that names it.
TEST(TorrentError, EveryNameRuleIsTranslatedInsideTheUnsafeNameSentence) {
    // A new name rule must be added to this array by hand; nothing here finds the rules by itself.
    const std::string_view rules[] = {kBadDotName, kSeparatorInName, kWindowsCharacter, kDotOrSpaceAtEnd,
                                      kDeviceName, kFileAndFolder,   kCaseTwins,        kNoName};
    i18n::apply_language_choice("de");
    for (std::string_view rule : rules) {
        const std::string shown = torrent_failure_text(UnsafeName{"p", std::string(rule)});
        const std::string translated(i18n::translate(rule));
        // Needed beside the next check: with no translation, translate would hand back the English
        // rule, and the sentence would still end with it.
        EXPECT_NE(translated, rule);
        EXPECT_TRUE(shown.ends_with("p (" + translated + ")")) << shown;
    }
    // The loop uses EXPECT and not ASSERT, so a failed rule doesn't return early and leave German
    // active for later tests.
    i18n::set_active_language(i18n::kEnglishIndex);
}

}  // namespace
}  // namespace kzo::torrent
