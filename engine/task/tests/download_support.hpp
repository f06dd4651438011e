#pragma once
// What the whole-download tests share: source bytes, file helpers, quick options and waits that poll the
// download's snapshot with a generous bound.

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/failure/failure_texts.hpp"
#include "engine/task/download.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
// Failures print as their text in assertion messages.
inline void PrintTo(const DownloadFailure& error, std::ostream* out) {
    *out << kind_name(error.kind()) << ": " << failure_log_text(error);
}
// And after `<<` in a failure message.
inline std::ostream& operator<<(std::ostream& out, const DownloadFailure& error) {
    PrintTo(error, &out);
    return out;
}
}  // namespace kzo::engine

namespace kzo::engine::test {

// Whether this computer can listen on ::1 (some containers have no IPv6 loopback).
inline bool loopback_v6_usable() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io);
    std::error_code ec;
    acceptor.open(asio::ip::tcp::v6(), ec);
    if (!ec) acceptor.bind({asio::ip::make_address("::1"), 0}, ec);
    return !ec;
}

// An nginx on 127.0.0.1 and [::1] that answers 403 when `refused` (an nginx condition on $server_addr, say)
// holds.
inline std::expected<testing::NginxServer, std::string> nginx_refusing(const std::string& refused) {
    testing::NginxOptions config;
    config.listen_ipv6 = true;
    config.extra_locations = "        if (" + refused + ") { return 403; }";
    return testing::NginxServer::start(config);
}

inline std::string random_bytes(std::size_t n, unsigned seed = 7) {
    std::mt19937_64 rng(seed);
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; i += 8) {
        const std::uint64_t v = rng();
        for (std::size_t k = 0; k < 8 && i + k < n; ++k)
            out[i + k] = static_cast<char>((v >> (8 * k)) & 0xff);
    }
    return out;
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline Target target_for(const std::string& address, const std::filesystem::path& dest,
                         DestKind kind = DestKind::File) {
    auto url = net::Url::parse(address);
    EXPECT_TRUE(url) << address;
    return Target{{}, kind, dest, url.value_or(*net::Url::parse("http://127.0.0.1/"))};
}

inline DownloadOptions quick_options() {
    DownloadOptions options;
    options.retry_delay = std::chrono::milliseconds(10);
    options.connection.connect_timeout = std::chrono::milliseconds(5000);
    options.connection.read_timeout = std::chrono::milliseconds(10000);
    return options;
}

inline DownloadResult wait_for(platform::Runtime& runtime, DownloadHandle& handle) {
    auto waiting = wait_download(handle);
    auto result = runtime.run_on_this_thread(std::move(waiting));
    EXPECT_TRUE(result.has_value());
    return result ? *result
                  : DownloadResult(std::unexpected(engine::DownloadFailure(net::fail::Cancelled{})));
}

inline std::vector<std::string> log_texts(const DownloadHandle& handle) {
    std::vector<std::string> out;
    for (const auto& line : download_snapshot(handle).log) out.push_back(line.text);
    return out;
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Polls until the download has written at least `bytes`, or has ended.
inline void wait_until_written(const DownloadHandle& handle, std::uint64_t bytes) {
    for (int i = 0; i < 6000; ++i) {
        const auto s = download_snapshot(handle);
        if (s.bytes_done >= bytes || has_ended(s.state)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Every byte a resume state counts as written holds the source's byte there.
inline void expect_written_bytes_match(const std::string& part, const std::vector<Segment>& segments,
                                       const std::string& source) {
    for (const auto& seg : segments) {
        ASSERT_LE(seg.written, part.size());
        ASSERT_LE(seg.written, source.size());
        EXPECT_TRUE(
            part.compare(seg.start, seg.written - seg.start, source, seg.start, seg.written - seg.start) == 0)
            << "segment " << seg.start << "-" << seg.end << " written to " << seg.written;
    }
}

}  // namespace kzo::engine::test

// The names the whole-download tests use bare.
namespace kzo::engine::download_names {

namespace fs = std::filesystem;
using namespace test;
using testing::NginxServer;
using testing::TempDir;

}  // namespace kzo::engine::download_names
