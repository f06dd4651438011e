/*
 * Tests checksums from the text a user types to the verdict on a file: parsing, digest lengths,
 * hashing, the JSON form and verification. One table of known inputs serves both the in-memory and
 * the file tests. A larger generated sample then checks that one update, uneven updates, a
 * single-algorithm read and a multi-algorithm read of the file all agree.
 */
#include "engine/part/checksum.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "json/codec.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// Goes through parse_checksum, so it takes just the hex lengths that some algorithm has; anything
// else comes back as an empty string instead of failing here.
std::string from_hex(std::string_view hex) {
    auto h = parse_checksum(hex);
    return h ? h->value : std::string();
}

// Digest bytes written as numbers.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

const std::string kSha256Abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Bare hex is told apart by its length alone: 8 digits are CRC32, 32 MD5, 40 SHA-1, 64 SHA-256 and
// 128 SHA-512. A name before ':' or '=' must agree with that length, and blanks inside the digits
// are dropped.
TEST(ParseChecksum, NamesLengthsAndBlanks) {
    struct Case {
        std::string text;
        std::optional<HashAlgo> algo;  // none: not a checksum
        std::string hex;               // the value when it is one
    };
    const std::string md5 = "d41d8cd98f00b204e9800998ecf8427e";
    const std::string sha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
    // Parsing has no data to compare with, so 128 repeated hex digits are as good a SHA-512 value
    // as a real one.
    const std::string sha512(128, 'a');
    const std::vector<Case> cases = {
        {"cbf43926", HashAlgo::Crc32, "cbf43926"},
        {md5, HashAlgo::Md5, md5},
        {sha1, HashAlgo::Sha1, sha1},
        {kSha256Abc, HashAlgo::Sha256, kSha256Abc},
        {sha512, HashAlgo::Sha512, sha512},
        {"CBF43926", HashAlgo::Crc32, "cbf43926"},
        {"sha-256:" + kSha256Abc, HashAlgo::Sha256, kSha256Abc},
        {"SHA256: " + kSha256Abc, HashAlgo::Sha256, kSha256Abc},
        {"md5=" + md5, HashAlgo::Md5, md5},
        {"Crc-32:cbf43926", HashAlgo::Crc32, "cbf43926"},
        {"  cbf4 39\t26\n", HashAlgo::Crc32, "cbf43926"},
        {"\u00a0sha1:" + sha1.substr(0, 20) + " \r\n " + sha1.substr(20) + "\u3000", HashAlgo::Sha1, sha1},
        // A name fixes the length.
        {"sha256:cbf43926", std::nullopt, ""},
        {"md5:" + sha1, std::nullopt, ""},
        // Unknown names, and names the rule does not take as names.
        {"sha3:" + kSha256Abc, std::nullopt, ""},
        {"blake2=" + md5, std::nullopt, ""},
        {":cbf43926", std::nullopt, ""},
        {"sha 256:" + kSha256Abc, std::nullopt, ""},
        {"sha_256:" + kSha256Abc, std::nullopt, ""},
        // Not hex in pairs, or a length no algorithm has.
        {"", std::nullopt, ""},
        {"   ", std::nullopt, ""},
        {"cbf4392", std::nullopt, ""},
        {"cbf4392g", std::nullopt, ""},
        {"cbf43926cbf43926", std::nullopt, ""},
        {"md5:", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto h = parse_checksum(c.text);
        // A case without an algorithm ends here, since neither the parsed hash nor c.algo may be
        // dereferenced below.
        if (!c.algo) {
            EXPECT_FALSE(h.has_value());
            continue;
        }
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->algo, *c.algo);
        EXPECT_EQ(to_hex(h->value), c.hex);
        EXPECT_EQ(h->origin, HashOrigin::User);
    }
}

// Lengths are in bytes, half the number of hex digits. The last check runs a hasher on no input at
// all, so the stated length is held against what the hasher really gives.
TEST(Checksum, NamesAndLengths) {
    struct Case {
        HashAlgo algo;
        std::string_view display;
        std::size_t length;
    };
    for (const Case& c : {Case{HashAlgo::Crc32, "CRC32", 4}, Case{HashAlgo::Md5, "MD5", 16},
                          Case{HashAlgo::Sha1, "SHA-1", 20}, Case{HashAlgo::Sha256, "SHA-256", 32},
                          Case{HashAlgo::Sha512, "SHA-512", 64}}) {
        EXPECT_EQ(hash_display_name(c.algo), c.display);
        EXPECT_EQ(digest_length(c.algo), c.length);
        EXPECT_EQ(Hasher(c.algo).finish().size(), c.length) << c.display;
    }
}

// A digest with its input, the hex in lower case because it is compared as text with what to_hex
// and hash_file_hex return.
struct Known {
    HashAlgo algo;
    std::string input;
    std::string hex;
};

// This copies kSha256Abc while it is being initialised, so that constant has to stay defined above
// it in the same source file.
const std::vector<Known> kKnown = {
    {HashAlgo::Crc32, "123456789", "cbf43926"},
    {HashAlgo::Crc32, "", "00000000"},
    {HashAlgo::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {HashAlgo::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {HashAlgo::Sha256, "abc", kSha256Abc},
    {HashAlgo::Sha512, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d442"
     "3643ce80e"
     "2a9ac94fa54ca49f"},
};

TEST(Hasher, KnownDigests) {
    for (const Known& k : kKnown) {
        Hasher h(k.algo);
        h.update(bytes_of(k.input));
        EXPECT_EQ(to_hex(h.finish()), k.hex) << hash_display_name(k.algo);
    }
}

// Each round writes over the same file. The empty input comes right after "123456789", so content
// left from the round before would show up as a wrong CRC32.
TEST(HashFile, KnownDigestsOfFiles) {
    testing::TempDir dir;
    for (const Known& k : kKnown) {
        auto file = dir.path() / "input";
        ASSERT_TRUE(platform::write_text_file(file, k.input).has_value());
        auto hex = hash_file_hex(file, k.algo);
        ASSERT_TRUE(hex.has_value()) << hex.error().text;
        EXPECT_EQ(*hex, k.hex) << hash_display_name(k.algo);
    }
}

// More than one read piece, so the pieces join up the same way as one update.
std::string sample_data() {
    // Two full reads and a tail of 12,345 bytes, so the file tests also cover a last read that
    // does not fill the buffer.
    std::string data(kHashReadSize * 2 + 12345, '\0');
    // A fixed seed makes the data the same in each run. It must not be zero: the shifts and XORs
    // below would then give zero for ever.
    std::uint32_t x = 2463534242u;
    for (char& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return data;
}

TEST(Hasher, IncrementalEqualsOneShotAndFile) {
    testing::TempDir dir;
    const std::string data = sample_data();
    auto file = dir.path() / "data.bin";
    ASSERT_TRUE(platform::write_text_file(file, data).has_value());
    const std::vector<HashAlgo> algos = {HashAlgo::Crc32, HashAlgo::Md5, HashAlgo::Sha1, HashAlgo::Sha256,
                                         HashAlgo::Sha512};
    std::atomic<std::uint64_t> progress{0};
    auto multi = hash_file_multi(file, algos, &progress);
    ASSERT_TRUE(multi.has_value()) << multi.error().text;
    // Progress counts the bytes of the file once, not once per algorithm, although five hashers
    // take them.
    EXPECT_EQ(progress.load(), data.size());
    ASSERT_EQ(multi->size(), algos.size());
    const auto all = bytes_of(data);
    for (std::size_t i = 0; i < algos.size(); ++i) {
        SCOPED_TRACE(hash_display_name(algos[i]));
        Hasher once(algos[i]);
        once.update(all);
        const auto expected = once.finish();

        Hasher pieces(algos[i]);
        std::span<const std::uint8_t> rest(all);
        // The empty piece must change nothing, and 1 and 7 bytes make the next piece start in the
        // middle of a hash block. Together the pieces take 65,544 bytes plus kHashReadSize, which
        // the sample must hold because span::first requires it; that works while kHashReadSize is
        // at least 53,199.
        for (std::size_t n :
             {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{65536}, kHashReadSize}) {
            pieces.update(rest.first(n));
            rest = rest.subspan(n);
        }
        pieces.update(rest);
        EXPECT_EQ(pieces.finish(), expected);
        EXPECT_EQ((*multi)[i], expected);
        std::atomic<std::uint64_t> one_progress{0};
        auto single = hash_file(file, algos[i], &one_progress);
        ASSERT_TRUE(single.has_value());
        EXPECT_EQ(*single, expected);
        EXPECT_EQ(one_progress.load(), data.size());
    }
}

// The error keeps both the general kind, which callers can branch on, and the system's own errno.
TEST(HashFile, MissingFileIsAnError) {
    testing::TempDir dir;
    auto r = hash_file(dir.path() / "missing", HashAlgo::Md5);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, platform::IoErrorKind::NotFound);
    EXPECT_EQ(r.error().os_code, ENOENT);
}

// A hash is written as an object but read from an object or an array in the order algorithm,
// value, origin. Without an origin it counts as the user's. Hex digits may be in either case,
// while the names must match exactly: "sha256" and "User" are refused.
TEST(HashJson, ObjectAndArrayForms) {
    Hash h{HashAlgo::Crc32, bytes({0xCB, 0xF4, 0x39, 0x26}), HashOrigin::Published};
    auto text = json::write_text(h);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, R"({"algo":"Crc32","value":"cbf43926","origin":"published"})");
    EXPECT_EQ(json::read_text<Hash>(*text).value(), h);

    struct Case {
        std::string text;
        std::optional<Hash> hash;
    };
    const std::vector<Case> cases = {
        {R"({"algo":"Crc32","value":"CBF43926"})",
         Hash{HashAlgo::Crc32, bytes({0xCB, 0xF4, 0x39, 0x26}), HashOrigin::User}},
        {R"(["Md5","00ff"])", Hash{HashAlgo::Md5, bytes({0x00, 0xFF}), HashOrigin::User}},
        {R"(["Sha1","00ff","server"])", Hash{HashAlgo::Sha1, bytes({0x00, 0xFF}), HashOrigin::Server}},
        // The length is not checked against the algorithm; the digits are.
        {R"({"algo":"Sha512","value":""})", Hash{HashAlgo::Sha512, bytes({}), HashOrigin::User}},
        {R"({"algo":"Sha256","value":"abc"})", std::nullopt},
        {R"({"algo":"Sha256","value":"zz"})", std::nullopt},
        {R"({"algo":"sha256","value":"00"})", std::nullopt},
        {R"({"algo":"Sha256","value":"00","origin":"User"})", std::nullopt},
        {R"({"value":"00"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = json::read_text<Hash>(c.text);
        if (c.hash) {
            ASSERT_TRUE(r.has_value()) << r.error().text();
            EXPECT_EQ(*r, *c.hash);
        } else {
            EXPECT_FALSE(r.has_value());
        }
    }
}

// Three outcomes are told apart: an error, a success holding nothing for a match, and a success
// holding the algorithm when the mismatch is only worth a warning.
TEST(VerifyFile, MatchMismatchAndServerWarning) {
    testing::TempDir dir;
    auto file = dir.path() / "abc.txt";
    ASSERT_TRUE(platform::write_text_file(file, "abc").has_value());
    const auto right = from_hex(kSha256Abc);
    auto wrong = right;
    // One flipped bit turns the first byte from 0xba into 0xbb. The length stays right, so the
    // digest can be refused only for its content.
    wrong[0] ^= 1;

    std::atomic<std::uint64_t> progress{0};
    auto match = verify_file(file, Hash{HashAlgo::Sha256, right, HashOrigin::User}, &progress);
    ASSERT_TRUE(match.has_value());
    // The arrow reaches through the expected to the optional inside it, which is empty when the
    // digests match.
    EXPECT_FALSE(match->has_value());
    EXPECT_EQ(progress.load(), 3u);

    for (HashOrigin origin : {HashOrigin::User, HashOrigin::Published}) {
        auto r = verify_file(file, Hash{HashAlgo::Sha256, wrong, origin});
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), engine::DownloadFailure(engine::fail::ChecksumMismatch{"SHA-256"}));
    }
    auto warned = verify_file(file, Hash{HashAlgo::Sha256, wrong, HashOrigin::Server});
    ASSERT_TRUE(warned.has_value());
    EXPECT_EQ(*warned, std::optional<HashAlgo>(HashAlgo::Sha256));
    EXPECT_EQ(server_checksum_warning(HashAlgo::Sha256),
              "Downloaded, but the server's SHA-256 checksum didn't match; the file may still be fine");

    // The digest given is the right one, so the failure comes from reading the file and must be
    // reported as Io, not as a mismatch.
    auto missing = verify_file(dir.path() / "gone", Hash{HashAlgo::Sha256, right, HashOrigin::User});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), FailureKind::Io);
}

}  // namespace
}  // namespace kzo::engine
