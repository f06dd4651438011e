// The pieces folder, its list file, the join, and the small rules of piece requests and retries.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/file_text.hpp"
#include "testing/temp_dir.hpp"
#include "tools/pieces/piece_download.hpp"
#include "tools/pieces/piece_job.hpp"
#include "tools/pieces/pieces_join.hpp"
#include "tools/pieces/pieces_state.hpp"

namespace kzo::tools {
namespace {

using kzo::testing::read_file;

namespace fs = std::filesystem;

// Checks the bookkeeping around a download kept as numbered piece files: their names, the text
// file `list` that says which stream they belong to, and the join into one output. The helpers
// below write small files and build pieces, so apart from temporary folders no network or server
// is needed. The list tests start from four pieces on disk and compare the old list with the one
// the new plan would give; a mismatch costs pieces. The join tests write pieces by hand and watch
// the output, the `.kzo.part` file beside it and the folder. The last tests are plain tables for
// request headers, status codes, forwarded sign-ins and retry pauses.
void write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

Piece piece(std::string address, std::optional<ByteRange> range = std::nullopt) {
    Piece p;
    p.address = std::move(address);
    p.range = range;
    return p;
}

// Numbers are padded to six digits and simply grow longer from 1000000 on. A list line is the last
// part of the path without its query, or the whole path when it ends in a slash. A range is added
// as offset+length, and one of length 0 is still written as 0+0.
TEST(PieceFiles, NamesAndListLines) {
    EXPECT_EQ(piece_file_name("f", 0), fs::path("f/000000"));
    EXPECT_EQ(piece_file_name("f", 12), fs::path("f/000012"));
    EXPECT_EQ(piece_file_name("f", 1000000), fs::path("f/1000000"));
    EXPECT_EQ(pieces_folder_for("/d/out.mp4"), fs::path("/d/out.mp4.kzo.pieces"));
    EXPECT_EQ(piece_list_line(piece("http://h/a/seg1.ts?token=9")), "seg1.ts");
    EXPECT_EQ(piece_list_line(piece("http://h/a/", ByteRange{1000, 500})), "/a/ 1000+500");
    EXPECT_EQ(piece_list_line(piece("http://h/v.mp4", ByteRange{0, 0})), "v.mp4 0+0");
}

// Starts each test with pieces 0 to 3 on disk and no list file; a test writes the old list itself,
// then hands over the new plan.
class ListFile : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 4; ++i) write(piece_file_name(dir_.path(), i), "piece");
    }
    // Looks at numbers 0 to 5, two past what SetUp writes, so that a stray piece created by the
    // code under test would be counted too.
    int left() const {
        int n = 0;
        for (int i = 0; i < 6; ++i) n += fs::exists(piece_file_name(dir_.path(), i)) ? 1 : 0;
        return n;
    }
    // The query is put on all addresses alike. As list lines leave the query out, two plans that
    // differ only there must give the same list.
    std::vector<Piece> pieces(int n, std::string query = "") const {
        std::vector<Piece> out;
        for (int i = 0; i < n; ++i) out.push_back(piece("http://h/s" + std::to_string(i) + ".ts" + query));
        return out;
    }
    testing::TempDir dir_{"list"};
};

// The names s0 to s2 agree in both lists, yet all four pieces go: under another stream id equal
// names prove nothing about the content. The list is then rewritten for the new stream, with no
// newline at its end.
TEST_F(ListFile, AnotherStreamRemovesEveryPiece) {
    write(dir_.path() / "list", "stream 137\ns0.ts\ns1.ts\ns2.ts\ns3.ts");
    EXPECT_EQ(pieces_list_file(dir_.path(), "140", pieces(3)), 4u);
    EXPECT_EQ(left(), 0);
    EXPECT_EQ(read_file(dir_.path() / "list"), "stream 140\ns0.ts\ns1.ts\ns2.ts");
}

// Sites often renew addresses by changing the query alone, and that must not throw away finished
// pieces. The old list ends in a newline here, which must not count as a further, differing line.
TEST_F(ListFile, AnotherQueryKeepsThePieces) {
    write(dir_.path() / "list", "stream 137\ns0.ts\ns1.ts\ns2.ts\ns3.ts\n");
    EXPECT_EQ(pieces_list_file(dir_.path(), "137", pieces(4, "?expires=2")), 0u);
    EXPECT_EQ(left(), 4);
}

// Two pieces go for different reasons: 1 because its line differs, 3 because the new plan has only
// three pieces. Piece 2 lies after the changed line and stays, so a mismatch does not spread to
// what follows it.
TEST_F(ListFile, AChangedLineAndSurplusPiecesGo) {
    write(dir_.path() / "list", "stream 137\ns0.ts\nother.ts\ns2.ts\ns3.ts");
    EXPECT_EQ(pieces_list_file(dir_.path(), "137", pieces(3)), 2u);
    EXPECT_TRUE(fs::exists(piece_file_name(dir_.path(), 0)));
    EXPECT_FALSE(fs::exists(piece_file_name(dir_.path(), 1)));
    EXPECT_TRUE(fs::exists(piece_file_name(dir_.path(), 2)));
    EXPECT_FALSE(fs::exists(piece_file_name(dir_.path(), 3)));
}

TEST_F(ListFile, AMissingOrUnreadableListRemovesEveryPiece) {
    // Nothing tells what the pieces on disk belong to: they are fetched again, never joined.
    EXPECT_EQ(pieces_list_file(dir_.path(), "137", pieces(2)), 4u);
    // The plan names two pieces but four are removed: leftovers past the plan's end go as well.
    EXPECT_EQ(left(), 0);
    EXPECT_EQ(read_file(dir_.path() / "list"), "stream 137\ns0.ts\ns1.ts");
    // Puts the four pieces back, since the first half of the test removed them.
    SetUp();
    // The length 13 is the 11 bytes of the first line with its newline plus two bytes that are not
    // valid UTF-8. The stream id still matches, so it is the unreadable rest that costs the
    // pieces.
    write(dir_.path() / "list", std::string("stream 137\n\xff\xfe", 13));
    EXPECT_EQ(pieces_list_file(dir_.path(), "137", pieces(2)), 4u);
    EXPECT_EQ(left(), 0);
    EXPECT_EQ(read_file(dir_.path() / "list"), "stream 137\ns0.ts\ns1.ts");
}

TEST(PieceJoin, JoinsInOrderAndRemovesTheFolder) {
    testing::TempDir dir("join");
    const fs::path output = dir.path() / "out.ts";
    const fs::path folder = pieces_folder_for(output);
    fs::create_directories(folder);
    write(piece_file_name(folder, 0), "abc");
    // An empty piece is present and adds nothing; it must not be taken for a missing one. The
    // total is 3 + 0 + 4 = 7.
    write(piece_file_name(folder, 1), "");
    write(piece_file_name(folder, 2), "defg");
    auto joined = join_pieces(folder, output, 3);
    ASSERT_TRUE(joined) << join_failure_text(joined.error());
    EXPECT_EQ(*joined, 7u);
    EXPECT_EQ(read_file(output), "abcdefg");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(output.string() + ".kzo.part"));
}

// The failure names the missing file, and the folder survives, so a later run needs to fetch only
// piece 1.
TEST(PieceJoin, AMissingPieceKeepsTheFolder) {
    testing::TempDir dir("join");
    const fs::path output = dir.path() / "out.ts";
    const fs::path folder = pieces_folder_for(output);
    fs::create_directories(folder);
    write(piece_file_name(folder, 0), "abc");
    auto joined = join_pieces(folder, output, 2);
    ASSERT_FALSE(joined);
    EXPECT_NE(join_failure_text(joined.error()).find("000001"), std::string::npos)
        << join_failure_text(joined.error());
    EXPECT_TRUE(fs::exists(piece_file_name(folder, 0)));
    EXPECT_FALSE(fs::exists(output));
}

// Pieces that arrive out of order: each is joined once every one before it is there, and the end adds
// only what is left.
TEST(PieceJoin, PiecesAreJoinedAsTheyArriveInOrder) {
    testing::TempDir dir("join");
    const fs::path output = dir.path() / "out.ts";
    const fs::path part = output.string() + ".kzo.part";
    const fs::path folder = pieces_folder_for(output);
    fs::create_directories(folder);
    PiecesJoiner joiner(folder, output, 4);
    write(piece_file_name(folder, 1), "def");
    joiner.advance();
    // Piece 1 is on disk but piece 0 is not, so nothing may be written yet.
    EXPECT_EQ(read_file(part), "");
    write(piece_file_name(folder, 0), "abc");
    joiner.advance();
    EXPECT_EQ(read_file(part), "abcdef");
    write(piece_file_name(folder, 3), "jk");
    joiner.advance();
    // Piece 3 has to wait for piece 2, although it is complete.
    EXPECT_EQ(read_file(part), "abcdef");
    write(piece_file_name(folder, 2), "ghi");
    // Piece 2 came after the last advance, so finish itself has to add pieces 2 and 3. Its result
    // counts the whole output, 3 + 3 + 3 + 2 = 11, and not just what it added.
    auto joined = joiner.finish();
    ASSERT_TRUE(joined) << join_failure_text(joined.error());
    EXPECT_EQ(*joined, 11u);
    EXPECT_EQ(read_file(output), "abcdefghijk");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(part));
}

// A run that stops leaves its pieces and no part file; a failed end keeps both, and a later end that finds
// every piece joins them all again from the start.
TEST(PieceJoin, AnUnfinishedJoinLeavesOnlyThePieces) {
    testing::TempDir dir("join");
    const fs::path output = dir.path() / "out.ts";
    const fs::path part = output.string() + ".kzo.part";
    const fs::path folder = pieces_folder_for(output);
    fs::create_directories(folder);
    write(piece_file_name(folder, 0), "abc");
    {
        // The block ends this joiner without a finish, so the part file that is gone afterwards
        // was removed by its destructor.
        PiecesJoiner stopped(folder, output, 2);
        stopped.advance();
        EXPECT_EQ(read_file(part), "abc");
    }
    EXPECT_FALSE(fs::exists(part));
    EXPECT_TRUE(fs::exists(piece_file_name(folder, 0)));
    PiecesJoiner joiner(folder, output, 2);
    joiner.advance();
    auto missing = joiner.finish();
    ASSERT_FALSE(missing);
    EXPECT_NE(join_failure_text(missing.error()).find("000001"), std::string::npos)
        << join_failure_text(missing.error());
    EXPECT_FALSE(fs::exists(output));
    write(piece_file_name(folder, 1), "de");
    // The same joiner is finished a second time: a failed finish must leave it usable.
    auto joined = joiner.finish();
    ASSERT_TRUE(joined) << join_failure_text(joined.error());
    EXPECT_EQ(read_file(output), "abcde");
    EXPECT_EQ(*joined, 5u);
}

// The end of an HTTP range is inclusive: 1000 + 500 - 1 = 1499. For length 0 that sum would end
// before the start, so one byte is asked for instead.
TEST(PieceRequest, Ranges) {
    EXPECT_EQ(range_header(ByteRange{1000, 500}), "bytes=1000-1499");
    EXPECT_EQ(range_header(ByteRange{7, 0}), "bytes=7-7");
}

TEST(PieceRequest, StatusKinds) {
    using Kind = PieceFailure::Kind;
    const struct {
        std::uint16_t status;
        Kind kind;
    } cases[] = {{401, Kind::Expired}, {403, Kind::Expired}, {404, Kind::Expired},
                 {410, Kind::Expired}, {429, Kind::Busy},    {503, Kind::Busy},
                 {500, Kind::Other},   {412, Kind::Other},   {302, Kind::Other}};
    for (const auto& c : cases) {
        // A wait of 7 seconds is passed with all the codes, but it may come back only with the
        // busy ones, 429 and 503.
        const PieceFailure f = classify_status(c.status, Fetched::Piece, 7);
        EXPECT_EQ(f.kind, c.kind) << c.status;
        EXPECT_EQ(piece_failure_log_text(f), "the piece: the server answered " + std::to_string(c.status));
        EXPECT_EQ(f.wait, c.kind == Kind::Busy ? std::optional<std::uint64_t>(7) : std::nullopt) << c.status;
    }
    EXPECT_EQ(piece_failure_log_text(classify_status(404, Fetched::Key, std::nullopt)),
              "the key: the server answered 404");
}

// Accepts a whole number of seconds, with blanks around it or a plus sign. The largest 64-bit
// value still counts and one more gives no value instead of wrapping round. The date form of the
// header gives none either.
TEST(PieceRequest, RetryAfter) {
    const struct {
        std::string value;
        std::optional<std::uint64_t> seconds;
    } cases[] = {{"120", 120},
                 {" +30 ", 30},
                 {"0", 0},
                 {"18446744073709551615", 18446744073709551615ull},
                 {"18446744073709551616", std::nullopt},
                 {"-5", std::nullopt},
                 {"+", std::nullopt},
                 {"", std::nullopt},
                 {"1.5", std::nullopt},
                 {"1\x01", std::nullopt},
                 {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(retry_after_secs({{"Retry-After", c.value}}), c.seconds) << "'" << c.value << "'";
    EXPECT_EQ(retry_after_secs({}), std::nullopt);
}

// Sign-ins follow to hosts under the same registrable domain, whatever the case of the letters or
// the port. They are dropped on a step from https to http, but kept the other way. Under shared
// suffixes such as co.uk and github.io the next label decides, and IP addresses must match whole.
TEST(PieceRequest, SignInsStayWithinTheStreamsSite) {
    const struct {
        std::string stream, to;
        bool kept;
    } cases[] = {
        {"https://www.example.com/v.m3u8", "https://cdn.example.com/s.ts", true},
        {"https://www.example.com/v.m3u8", "https://CDN.Example.COM/s.ts", true},
        {"https://www.example.com/v.m3u8", "http://cdn.example.com/s.ts", false},
        {"http://www.example.com/v.m3u8", "https://cdn.example.com/s.ts", true},
        {"https://a.example.co.uk/v.m3u8", "https://b.example.co.uk/k", true},
        {"https://example.co.uk/v.m3u8", "https://other.co.uk/k", false},
        {"https://one.github.io/v.m3u8", "https://two.github.io/k", false},
        {"https://www.example.com/v.m3u8", "https://example.net/s.ts", false},
        {"http://127.0.0.1:8000/v.m3u8", "http://127.0.0.1:9000/s.ts", true},
        {"http://127.0.0.1/v.m3u8", "http://127.0.0.2/s.ts", false},
    };
    // Cookie and authorization are the sign-ins, the latter in small letters because header names
    // ignore case. Referer is no sign-in and stands last, so it must be the last entry whether
    // three headers are left or one.
    const net::HeaderPairs headers{{"Cookie", "a=1"}, {"authorization", "Basic x"}, {"Referer", "r"}};
    for (const auto& c : cases) {
        const auto out = headers_for_piece(headers, *net::Url::parse(c.stream), *net::Url::parse(c.to));
        EXPECT_EQ(out.size(), c.kept ? 3u : 1u) << c.stream << " -> " << c.to;
        EXPECT_EQ(out.back(), headers.back());
    }
    EXPECT_EQ(registrable_domain("a.b.example.co.uk"), "example.co.uk");
    // A bare suffix and an IPv6 address have no shorter form and come back unchanged.
    EXPECT_EQ(registrable_domain("co.uk"), "co.uk");
    EXPECT_EQ(registrable_domain("[::1]"), "[::1]");
}

TEST(PieceRetry, PausesDoubleUpToTheirCap) {
    using std::chrono::milliseconds;
    const milliseconds base(1000), cap(30000);
    const std::int64_t expected[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
    // The pause is base * 2^(f - 1), with failures counted from 1. The sixth would be 32000 ms and
    // is cut to the cap of 30000.
    for (std::uint32_t f = 1; f <= 7; ++f)
        EXPECT_EQ(retry_pause_after(base, f, cap).count(), expected[f - 1]) << f;
    // A high count must still give exactly the cap, and a base of 0 stays 0 however often it is
    // doubled.
    EXPECT_EQ(retry_pause_after(base, 40, milliseconds(60000)).count(), 60000);
    EXPECT_EQ(retry_pause_after(milliseconds(0), 40, cap).count(), 0);
}

}  // namespace
}  // namespace kzo::tools
