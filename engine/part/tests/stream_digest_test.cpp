/*
 * Checks that hashing a file's bytes as they are written gives the same digests as hashing the
 * finished data in one go, and gives none once the writes stop forming one unbroken run from the
 * start. The tests feed a StreamDigest through wrote or feed_prefix and then ask finish for the
 * result at the full size. Expected values come from digest_of, which runs a plain Hasher over the
 * whole text.
 */
#include "engine/part/stream_digest.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

// The span borrows the text's memory, so the text must outlive every use of the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::uint8_t> digest_of(HashAlgo algo, std::string_view data) {
    Hasher h(algo);
    h.update(bytes_of(data));
    return h.finish();
}

TEST(StreamDigest, WritesInOrderGiveTheFilesDigests) {
    const std::string data = "the quick brown fox jumps over the lazy dog";
    // Results come back in the order the algorithms are given here: index 0 is Sha256, index 1 is
    // Md5.
    StreamDigest digest({HashAlgo::Sha256, HashAlgo::Md5});
    digest.wrote(0, bytes_of(std::string_view(data).substr(0, 10)));
    digest.wrote(10, bytes_of(std::string_view(data).substr(10)));
    const auto got = digest.finish(data.size());
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)[0], digest_of(HashAlgo::Sha256, data));
    EXPECT_EQ((*got)[1], digest_of(HashAlgo::Md5, data));
}

TEST(StreamDigest, AWriteElsewhereOrAShortFileGivesNone) {
    const std::string data(100, 'x');
    {
        StreamDigest digest({HashAlgo::Sha256});
        digest.wrote(0, bytes_of(std::string_view(data).substr(0, 50)));
        digest.wrote(70, bytes_of(std::string_view(data).substr(70)));  // another connection's range
        // Bytes 50 to 69 would continue the first run, but the write at 70 has already broken it,
        // so the digest stays unusable.
        digest.wrote(50, bytes_of(std::string_view(data).substr(50, 20)));
        EXPECT_FALSE(digest.usable());
        EXPECT_FALSE(digest.finish(data.size()));
    }
    {
        // A restart from 0 after bytes were fed.
        StreamDigest digest({HashAlgo::Sha256});
        digest.wrote(0, bytes_of(std::string_view(data).substr(0, 50)));
        digest.wrote(0, bytes_of(data));
        EXPECT_FALSE(digest.finish(data.size()));
    }
    {
        StreamDigest digest({HashAlgo::Sha256});
        digest.wrote(0, bytes_of(std::string_view(data).substr(0, 50)));
        // The 50 bytes were fed in order; it is the size of 100 passed to finish that rules the
        // digest out.
        EXPECT_FALSE(digest.finish(data.size()));
    }
}

TEST(StreamDigest, APrefixReadFromTheFileContinuesWithTheWrites) {
    testing::TempDir dir("stream-digest");
    const std::string data = "0123456789abcdefghij";
    const auto path = dir.path() / "part";
    // The file already has its full 20 bytes, but the last 8 are zeros, so reading past the
    // 12-byte prefix would change the digest. The temporary stream closes at the end of the
    // statement, which puts the bytes in the file before feed_prefix reads it.
    std::ofstream(path, std::ios::binary) << data.substr(0, 12) << std::string(8, '\0');
    StreamDigest digest({HashAlgo::Sha1});
    ASSERT_TRUE(digest.feed_prefix(path, 12));
    digest.wrote(12, bytes_of(std::string_view(data).substr(12)));
    const auto got = digest.finish(data.size());
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)[0], digest_of(HashAlgo::Sha1, data));

    StreamDigest past_end({HashAlgo::Sha1});
    EXPECT_FALSE(past_end.feed_prefix(path, 40));
    EXPECT_FALSE(past_end.usable());
}

}  // namespace
}  // namespace kzo::engine
