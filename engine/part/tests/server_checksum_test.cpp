#include "engine/part/server_checksum.hpp"

#include <gtest/gtest.h>

#include "platform/secrets/seal.hpp"

namespace kzo::engine {
namespace {

std::string digest(HashAlgo algo, std::string_view data) {
    Hasher h(algo);
    h.update(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    const auto bytes = h.finish();
    return std::string(bytes.begin(), bytes.end());
}

std::string b64(HashAlgo algo, std::string_view data = "file") {
    return platform::base64_encode(digest(algo, data));
}

TEST(ServerChecksum, ReadsEachFormAndPrefersTheStrongest) {
    struct Case {
        const char* name;
        net::HeaderPairs headers;
        std::optional<HashAlgo> expected;
    };
    const Case cases[] = {
        {"repr-digest sha-256",
         {{"Repr-Digest", "sha-256=:" + b64(HashAlgo::Sha256) + ":"}},
         HashAlgo::Sha256},
        {"repr-digest picks sha-512",
         {{"Repr-Digest",
           "sha-256=:" + b64(HashAlgo::Sha256) + ":, sha-512=:" + b64(HashAlgo::Sha512) + ":"}},
         HashAlgo::Sha512},
        {"digest, names in any case", {{"Digest", "SHA-256=" + b64(HashAlgo::Sha256)}}, HashAlgo::Sha256},
        {"digest md5 and unknown", {{"digest", "unixsum=30637, md5=" + b64(HashAlgo::Md5)}}, HashAlgo::Md5},
        {"content-md5", {{"Content-MD5", b64(HashAlgo::Md5)}}, HashAlgo::Md5},
        {"x-goog-hash in two headers",
         {{"x-goog-hash", "crc32c=n03x6A=="}, {"x-goog-hash", "md5=" + b64(HashAlgo::Md5)}},
         HashAlgo::Md5},
        {"repr-digest beats content-md5",
         {{"Content-MD5", b64(HashAlgo::Md5)}, {"Repr-Digest", "sha-256=:" + b64(HashAlgo::Sha256) + ":"}},
         HashAlgo::Sha256},
        {"a bad repr-digest falls back",
         {{"Repr-Digest", "sha-256=:!!:"}, {"Content-MD5", b64(HashAlgo::Md5)}},
         HashAlgo::Md5},
        {"wrong length for the algorithm", {{"Digest", "sha-256=" + b64(HashAlgo::Md5)}}, std::nullopt},
        {"repr-digest without colons", {{"Repr-Digest", "sha-256=" + b64(HashAlgo::Sha256)}}, std::nullopt},
        {"not base64", {{"Content-MD5", "not base64 at all"}}, std::nullopt},
        {"sha-1 is not offered", {{"Digest", "sha=" + b64(HashAlgo::Sha1)}}, std::nullopt},
        {"an encoded body",
         {{"Content-Encoding", "gzip"}, {"Content-MD5", b64(HashAlgo::Md5)}},
         std::nullopt},
        {"identity encoding",
         {{"Content-Encoding", "identity"}, {"Content-MD5", b64(HashAlgo::Md5)}},
         HashAlgo::Md5},
        {"nothing", {{"Content-Type", "application/zip"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = server_checksum(200, c.headers);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got) continue;
        EXPECT_EQ(got->algo, *c.expected);
        EXPECT_EQ(got->origin, HashOrigin::Server);
        EXPECT_EQ(got->value, digest(*c.expected, "file"));
    }
}

TEST(ServerChecksum, OnlyAnAnswerWithTheWholeFileCounts) {
    const std::string md5 = b64(HashAlgo::Md5);
    struct Case {
        std::uint16_t status;
        const char* content_range;
        bool kept;
    };
    const Case cases[] = {
        {200, nullptr, true},           {206, "bytes 0-99/100", true},
        {206, "bytes 0-49/100", false}, {206, "bytes 50-99/100", false},
        {206, "bytes 0-99/*", false},   {304, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + (c.content_range ? c.content_range : ""));
        net::HeaderPairs headers = {{"Content-MD5", md5}};
        if (c.content_range) headers.emplace_back("Content-Range", c.content_range);
        EXPECT_EQ(server_checksum(c.status, headers).has_value(), c.kept);
    }
}

}  // namespace
}  // namespace kzo::engine
