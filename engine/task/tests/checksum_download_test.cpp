// Checksums of whole downloads: the user's and the server's, hashed while one connection writes or read
// once at the end with several, and across a stop and resume.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engine/naming/suffixes.hpp"
#include "engine/part/checksum.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/task/tests/download_fixture.hpp"
#include "platform/secrets/seal.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;
using namespace test;
using testing::TestReply;

std::string digest(HashAlgo algo, std::string_view data) {
    Hasher h(algo);
    h.update(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    const auto bytes = h.finish();
    return std::string(bytes.begin(), bytes.end());
}

Hash user_hash(HashAlgo algo, std::string value) {
    return Hash{algo, std::move(value), HashOrigin::User};
}

using ChecksumDownloadTest = ServedDownloadTest;

TEST_F(ChecksumDownloadTest, ServerAndUserChecksumsAreVerifiedOnOneOrSeveralConnections) {
    const std::string data = random_bytes(2 * 1024 * 1024 + 11, 41);
    const std::string other = random_bytes(100, 42);
    const std::string good_md5 = platform::base64_encode(digest(HashAlgo::Md5, data));
    const std::string bad_sha = platform::base64_encode(digest(HashAlgo::Sha256, other));
    struct Case {
        const char* name;
        net::HeaderPairs headers;
        std::optional<Hash> user;
        bool fails;                       // ChecksumMismatch
        std::optional<HashAlgo> warning;  // a server checksum that did not match
    };
    const Case cases[] = {
        {"server md5 matches", {{"Content-MD5", good_md5}}, std::nullopt, false, std::nullopt},
        {"server sha-256 differs",
         {{"Repr-Digest", "sha-256=:" + bad_sha + ":"}},
         std::nullopt,
         false,
         HashAlgo::Sha256},
        {"user matches, server differs",
         {{"Digest", "sha-256=" + bad_sha}},
         user_hash(HashAlgo::Sha1, digest(HashAlgo::Sha1, data)),
         false,
         HashAlgo::Sha256},
        {"user differs, server matches",
         {{"x-goog-hash", "md5=" + good_md5}},
         user_hash(HashAlgo::Crc32, digest(HashAlgo::Crc32, other)),
         true,
         std::nullopt},
        {"user matches alone",
         {},
         user_hash(HashAlgo::Sha512, digest(HashAlgo::Sha512, data)),
         false,
         std::nullopt},
    };
    int n = 0;
    for (const std::uint32_t connections : {1u, 4u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", connections " + std::to_string(connections));
            const std::string path = "/f" + std::to_string(++n);
            TestReply reply;
            reply.body = data;
            reply.ranges = true;
            reply.headers = c.headers;
            server->route(path, reply);
            auto options = quick_options();
            options.connections = connections;
            options.checksum = c.user;
            const fs::path dest = dir.path() / (path.substr(1) + ".bin");
            auto handle = spawn_download(runtime, target_for(server->url(path), dest), options);
            auto result = wait_for(runtime, handle);
            const auto lines = log_texts(handle);
            if (c.fails) {
                ASSERT_FALSE(result);
                EXPECT_EQ(result.error().kind(), FailureKind::ChecksumMismatch) << result.error();
                continue;
            }
            ASSERT_TRUE(result) << result.error();
            EXPECT_TRUE(read_file(dest) == data);
            EXPECT_EQ(result->checksum_warning, c.warning);
            if (c.warning) {
                EXPECT_TRUE(has_line(lines, server_checksum_warning(*c.warning)));
                EXPECT_TRUE(has_line(
                    lines, "Verifying the " + std::string(hash_display_name(*c.warning)) + " checksum"));
            }
        }
    }
}

TEST_F(ChecksumDownloadTest, AnEncodedAnswersDigestIsNotUsed) {
    const std::string data = random_bytes(300 * 1024, 43);
    TestReply reply;
    reply.body = data;
    reply.gzip = true;
    reply.headers = {{"Content-MD5", platform::base64_encode(digest(HashAlgo::Md5, "something else"))}};
    server->route("/gz", reply);
    const fs::path dest = dir.path() / "gz.bin";
    auto handle = spawn_download(runtime, target_for(server->url("/gz"), dest), quick_options());
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(result->checksum_warning);
}

TEST_F(ChecksumDownloadTest, PiecesWrittenOnTheDiskThreadsKeepEveryByteInOrder) {
    // Each connection's next piece arrives while its last one is still being written: the digest taken as
    // they are written must still see every byte once, in place.
    const std::string data = random_bytes(6 * 1024 * 1024 + 5, 46);
    TestReply reply;
    reply.body = data;
    reply.ranges = true;
    server->route("/switching", reply);
    for (const std::uint32_t connections : {1u, 6u}) {
        SCOPED_TRACE(std::to_string(connections) + " connections");
        auto options = quick_options();
        options.connections = connections;
        options.checksum = user_hash(HashAlgo::Sha256, digest(HashAlgo::Sha256, data));
        const fs::path dest = dir.path() / ("switching-" + std::to_string(connections) + ".bin");
        auto handle = spawn_download(runtime, target_for(server->url("/switching"), dest), options);
        auto result = wait_for(runtime, handle);
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(read_file(dest) == data);
    }
}

TEST_F(ChecksumDownloadTest, AResumedDownloadIsVerifiedOverEveryByte) {
    struct Case {
        const char* name;
        std::uint32_t connections;
        bool user_right;
        bool server_right;
    };
    const Case cases[] = {
        {"one connection, both right", 1, true, true},
        {"one connection, user wrong", 1, false, true},
        {"one connection, server wrong", 1, true, false},
        {"four connections, both right", 4, true, true},
    };
    const std::string data = random_bytes(1024 * 1024 + 3, 44);
    const std::string other = random_bytes(50, 45);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/r" + std::to_string(++n);
        TestReply first;
        first.body = data;
        first.ranges = true;
        first.headers = {
            {"Content-MD5", platform::base64_encode(digest(HashAlgo::Md5, c.server_right ? data : other))}};
        // Every answer stalls before the file is whole, so the stop always finds it unfinished: four
        // connections get segments of about 256 KiB each.
        first.stall_after = c.connections == 1 ? 300 * 1024 : 100 * 1024;
        server->route(path, first);
        auto options = quick_options();
        options.connections = c.connections;
        options.checksum = user_hash(HashAlgo::Sha256, digest(HashAlgo::Sha256, c.user_right ? data : other));
        const fs::path dest = dir.path() / (path.substr(1) + ".bin");
        auto handle = spawn_download(runtime, target_for(server->url(path), dest), options);
        wait_until_written(handle, 300 * 1024);
        handle.cancel.cancel();
        ASSERT_FALSE(wait_for(runtime, handle));
        const auto saved = read_resume_state(resume_file_path(dest));
        ASSERT_TRUE(saved);
        ASSERT_TRUE(saved->server_checksum);
        EXPECT_EQ(saved->server_checksum->origin, HashOrigin::Server);

        // The server's digest comes from the side file: the ranged answers of the resume carry none.
        TestReply rest = first;
        rest.stall_after.reset();
        rest.headers.clear();
        server->route(path, rest);
        auto resumed = spawn_resume(runtime, resume_file_path(dest), {}, options);
        ASSERT_TRUE(resumed);
        auto result = wait_for(runtime, *resumed);
        if (!c.user_right) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind(), FailureKind::ChecksumMismatch);
            continue;
        }
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(read_file(dest) == data);
        EXPECT_EQ(result->checksum_warning, c.server_right ? std::nullopt : std::optional(HashAlgo::Md5));
    }
}

// While the finished file is read again for its checksum, the state says how far the reading has come.
TEST_F(ChecksumDownloadTest, VerifyingShowsHowMuchOfTheFileIsHashed) {
    const std::string data = random_bytes(48 * 1024 * 1024 + 5, 43);
    const fs::path source = dir.path() / "source.bin";
    write_file(source, data);
    TestReply reply;
    reply.file = source;
    reply.ranges = true;
    server->route("/verified", reply);
    auto options = quick_options();
    options.connections = 4;  // several connections: the file is read again at the end
    options.checksum = user_hash(HashAlgo::Sha512, digest(HashAlgo::Sha512, data));
    const fs::path dest = dir.path() / "verified.bin";
    auto handle = spawn_download(runtime, target_for(server->url("/verified"), dest), options);
    std::vector<float> fractions;
    bool verifying_seen = false;
    int without_progress = 0;
    for (int i = 0; i < 120000; ++i) {
        const auto s = download_snapshot(handle);
        if (has_ended(s.state)) break;
        if (s.state == RunState::Verifying) {
            verifying_seen = true;
            if (s.detail.after_fraction) {
                fractions.push_back(*s.detail.after_fraction);
            } else {
                ++without_progress;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(read_file(dest) == data);
    ASSERT_TRUE(verifying_seen) << "hashing 48 MiB ended before a snapshot saw it";
    EXPECT_EQ(without_progress, 0) << "verifying states without their progress";
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_GE(fractions.front(), 0.0F);
    EXPECT_LE(fractions.back(), 1.0F);
    EXPECT_FALSE(download_snapshot(handle).detail.after_fraction);
}

}  // namespace
}  // namespace kzo::engine
