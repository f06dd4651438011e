// The transfer answers' records and the rules around them: which listed file a chosen path names,
// Real-Debrid's file choice, the safe place of a listed name, and the status line's steps.

#include <gtest/gtest.h>

#include "debrid/torrents/records.hpp"
#include "debrid/torrents/transfer.hpp"
#include "engine/failure/records.hpp"

namespace kzo::debrid {
namespace {

// Checks plain functions on literal values, with no server, clock or account, so a failure points
// straight at one rule. The path tests pair a name from a service's list with a chosen path or the
// torrent's name, and compare folder by folder after cleaning rather than as raw text. The file
// choice and the filter over ready links are held to the same matching, with the torrent's folder
// in front of some names. The last two tests feed JSON bodies to the record readers, where the
// point is mainly which shapes are refused.
TEST(ChosenPath, MatchesByComponentsWithTheTorrentNameAsAnOptionalFirstFolder) {
    // Empty and "." pieces drop out, a backslash separates like a slash, and blanks around a piece
    // are trimmed, but case counts. "/./" leaves no piece and so matches nothing. ".." is compared
    // like an ordinary piece here; refusing it is the work of safe_relative_path. In the last row,
    // taking off the folder "x" still leaves "a/b.mkv", so a bare "b.mkv" does not reach it.
    struct Case {
        std::string_view file, torrent, chosen;
        bool matches;
    } cases[] = {
        {"/a/b.mkv", "Show", "./a//b.mkv", true},     {"/a/b.mkv", "Show", "a\\b.mkv", true},
        {"/a/b.mkv", "Show", "a / b.mkv", true},      {"/a/b.mkv", "Show", "A/b.mkv", false},
        {"/Show/a/b.mkv", "Show", "a/b.mkv", true},   {"/Show/a/b.mkv", " Show ", "a/b.mkv", true},
        {"/Other/a/b.mkv", "Show", "a/b.mkv", false}, {"/a/b.mkv", "Show", "/./", false},
        {"/a/../b.mkv", "Show", "a/../b.mkv", true},  {"/x/a/b.mkv", "x", "b.mkv", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chosen_path_matches(c.file, c.torrent, c.chosen), c.matches) << c.file << " / " << c.chosen;
}

TEST(RdFileSelection, AllWithoutAChoiceElseTheSortedIdsOnceOrTheMissingPath) {
    realdebrid::RdInfo info;
    info.filename = "Show";
    // The ids are out of order on purpose, and 5 and 2 are both "a/b.mkv" once the torrent's
    // folder is optional, so one chosen path picks two files.
    info.files = {{5, "/Show/a/b.mkv", 10, 0}, {2, "/a/b.mkv", 10, 0}, {9, "/c.txt", 1, 0}};
    EXPECT_EQ(rd_file_selection(info, std::nullopt), "all");
    // An empty choice is not the same as no choice: it selects nothing, where nullopt selects
    // "all".
    EXPECT_EQ(rd_file_selection(info, std::vector<std::string>{}), "");
    EXPECT_EQ(rd_file_selection(info, std::vector<std::string>{"a/b.mkv"}), "2,5");
    // "c.txt" and "/c.txt" both name file 9, which is still given once, and the ids come out
    // sorted although 9 was matched first.
    EXPECT_EQ(rd_file_selection(info, std::vector<std::string>{"c.txt", "/c.txt", "a/b.mkv"}), "2,5,9");
    // One path without a match fails the whole choice, even though "c.txt" was found.
    auto missing = rd_file_selection(info, std::vector<std::string>{"c.txt", "d.txt"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), ChosenPathMissing{"d.txt"});
}

TEST(SafeRelativePath, KeepsPlainNamesAndRefusesClimbing) {
    // A ".." refuses the whole path, even where the result would stay inside the folder, and so
    // does a text with no piece left. ":" and "?" become "_" instead, so "C:" ends as a plain
    // folder name and not as a drive.
    struct Case {
        std::string_view text;
        std::optional<std::string> path;
    } cases[] = {
        {"a/b.mkv", "a/b.mkv"},       {"\\a\\\\b.mkv", "a/b.mkv"}, {" a / ./b.mkv ", "a/b.mkv"},
        {"a/../b.mkv", std::nullopt}, {"..", std::nullopt},        {"  ", std::nullopt},
        {"/", std::nullopt},          {"C:/x.bin", "C_/x.bin"},    {"a/b?.mkv", "a/b_.mkv"},
    };
    for (const Case& c : cases) {
        auto path = safe_relative_path(c.text);
        if (!c.path) {
            EXPECT_FALSE(path) << c.text;
        } else {
            ASSERT_TRUE(path) << c.text;
            // generic_string writes "/" between folders on every platform, so the expected texts
            // hold on Windows too.
            EXPECT_EQ(path->generic_string(), *c.path) << c.text;
        }
    }
}

TEST(FilePathInTransfer, DropsTheTorrentsOwnFolderInFolderModeElseKeepsTheLastPiece) {
    EXPECT_EQ(file_path_in_transfer("Show/Part 1.mkv", true, "Show"), "Part 1.mkv");
    EXPECT_EQ(file_path_in_transfer("/ Show /Part 1.mkv", true, " Show"), "Part 1.mkv");
    EXPECT_EQ(file_path_in_transfer("Other/Part 1.mkv", true, "Show"), "Other/Part 1.mkv");
    // With false the folders are dropped whatever their names, and the last piece stays.
    EXPECT_EQ(file_path_in_transfer("Show/Part 1.mkv", false, "Show"), "Part 1.mkv");
    EXPECT_EQ(file_path_in_transfer("\\one.bin", false, "Show"), "one.bin");
}

TEST(TorrentWaitLine, ThePercentMovesInStepsOfTen) {
    // The percent is rounded down, so 0.999 shows 90% and 100% needs a full 1.0. Values outside 0
    // to 1 are clamped, and without a value the percent is left out.
    struct Case {
        std::optional<float> progress;
        std::string_view line;
    } cases[] = {
        {0.57f, "AllDebrid is downloading the torrent: queued, 50%"},
        {0.999f, "AllDebrid is downloading the torrent: queued, 90%"},
        {1.0f, "AllDebrid is downloading the torrent: queued, 100%"},
        {1.7f, "AllDebrid is downloading the torrent: queued, 100%"},
        {-0.3f, "AllDebrid is downloading the torrent: queued, 0%"},
        {std::nullopt, "AllDebrid is downloading the torrent: queued"},
    };
    for (const Case& c : cases) EXPECT_EQ(torrent_wait_line("AllDebrid", {"queued", c.progress}), c.line);
}

TEST(KeepChosenFiles, KeepsListedOrderAndNamesTheFirstMissingPath) {
    std::vector<FileLink> files{{"Show/a.mkv", "https://x/1", 1}, {"Show/b.mkv", "https://x/2", 2}};
    // "b.mkv" is asked for first and twice, yet the result has the files once and in the list's
    // order.
    auto kept = keep_chosen_files(files, "Show", {"b.mkv", "a.mkv", "b.mkv"});
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, files);
    auto missing = keep_chosen_files(files, "Show", {"a.mkv", "c.mkv"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), fault_error(engine::ServiceFaultKind::ChosenFileMissing, "c.mkv"));
}

// Tells only whether the body reads as a T and drops the value; a test of the contents calls
// read_answer_record itself.
template <class T>
bool reads(std::string_view body) {
    return read_answer_record<T>(body).has_value();
}

TEST(TransferRecords, TheStrictReadersRefuseWrongTypesAndRepeatedKeys) {
    EXPECT_TRUE(reads<premiumize::Created>(R"({"id":"abc"})"));
    // Premiumize's id may even be an object, but it has to be there, as the next check shows.
    EXPECT_TRUE(reads<premiumize::Created>(R"({"id":{"x":1}})"));
    EXPECT_FALSE(reads<premiumize::Created>(R"({"status":"success"})"));
    EXPECT_FALSE(reads<premiumize::Item>(R"({"size":"12"})"));
    // 1024.0 is whole in value but written as a fraction, and that is enough to refuse it as a
    // size.
    EXPECT_FALSE(reads<premiumize::Item>(R"({"size":1024.0})"));
    EXPECT_FALSE(reads<premiumize::List>(R"({"transfers":[{"folder_id":4}]})"));
    EXPECT_TRUE(reads<premiumize::List>(R"({"transfers":[{"progress":null}]})"));
    EXPECT_FALSE(reads<realdebrid::Added>(R"({"id":12})"));
    EXPECT_FALSE(reads<realdebrid::RdInfo>(R"({"progress":"37.5"})"));
    EXPECT_FALSE(reads<realdebrid::RdInfo>(R"({"files":[{"selected":true}]})"));
    // A repeated key refuses the record, so neither "a" nor "b" wins quietly.
    EXPECT_FALSE(reads<realdebrid::RdInfo>(R"({"status":"a","status":"b"})"));
    EXPECT_FALSE(reads<alldebrid::Uploaded>(R"({"magnets":[{"id":"123"}]})"));
    auto one = read_answer_record<alldebrid::Uploaded>(R"({"magnets":[{"id":123}]})");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->magnets.at(0).id, 123);
}

TEST(TransferRecords, AllDebridMagnetsAreOneOrMany) {
    // A body that does not parse and a record that is refused both come out as nullopt.
    auto read = [](std::string_view text) {
        auto value = parse_answer(text);
        return value ? alldebrid::read_magnets(*value) : std::nullopt;
    };
    EXPECT_EQ(read(R"({"filename":"a","statusCode":4})").value().size(), 1u);
    EXPECT_EQ(read(R"([{"filename":"a"},{"filename":"b"}])").value().size(), 2u);
    // An empty array is a good answer with no magnets, unlike null, which is refused.
    EXPECT_EQ(read("[]").value().size(), 0u);
    EXPECT_FALSE(read("null"));
    EXPECT_FALSE(read(R"([{"size":1.5e9}])"));
    EXPECT_FALSE(read(R"({"filename":null})"));
}

}  // namespace
}  // namespace kzo::debrid
