// The two loopback servers of the stream transport against curl straight from nginx, in the same run: a
// file of random data (256 MiB unless given) fetched by curl through the part server (ranges read ahead on
// six connections) and through the helpers' relay (a plain request and a CONNECT tunnel), at full speed
// and with nginx holding each connection to 4 MiB/s.
//
//   kzo_bench_stream_servers [MiB]
//
// Prints each way's seconds and MiB/s and its ratio to curl straight from nginx.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/request/options.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "tools/partserve/part_server.hpp"
#include "tools/relay/relay_server.hpp"

namespace {

namespace fs = std::filesystem;

// Seconds for curl to fetch the address with the extra arguments, or a negative number on failure.
double curl_seconds(const fs::path& curl, std::vector<std::string> extra, const std::string& address,
                    const fs::path& folder) {
    std::vector<std::string> args{"-sS", "--noproxy", "", "-o", "/dev/null"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(address);
    const auto began = std::chrono::steady_clock::now();
    const kzo::testing::ToolRun run = kzo::testing::run_tool(curl.string(), args, folder);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    if (run.exit_code != 0) {
        std::fprintf(stderr, "curl failed: %s\n", run.err.c_str());
        return -1;
    }
    return took.count();
}

int run_case(const fs::path& curl, std::uint64_t mib, std::optional<std::size_t> rate) {
    kzo::testing::NginxOptions options;
    options.rate_limit = rate;
    auto nginx = kzo::testing::NginxServer::start(options);
    if (!nginx) {
        std::fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
        return 1;
    }
    {
        std::ofstream out(nginx->root() / "data.bin", std::ios::binary);
        std::mt19937_64 random(7);
        std::vector<std::uint64_t> block(1 << 17);
        for (std::uint64_t i = 0; i < mib; ++i) {
            for (auto& word : block) word = random();
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * 8));
        }
    }
    kzo::platform::Runtime runtime("kzo-bench", 2);
    kzo::tools::RootSource root;
    root.address = nginx->url("/data.bin");
    root.total_length = mib << 20;
    auto server = kzo::tools::start_part_server(runtime, kzo::engine::DownloadOptions{}, nullptr, {root}, {});
    auto relay = kzo::tools::Relay::start([](std::string_view) { return kzo::tools::NetworkSnapshot{}; });
    if (!server || !relay) return 1;
    const fs::path folder = nginx->folder();
    const double direct = curl_seconds(curl, {}, nginx->url("/data.bin"), folder);
    const double parts = curl_seconds(curl, {}, server->local_address(0), folder);
    const double forward = curl_seconds(curl, {"-x", (*relay)->proxy_url()}, nginx->url("/data.bin"), folder);
    const double tunnel =
        curl_seconds(curl, {"-p", "-x", (*relay)->proxy_url()}, nginx->url("/data.bin"), folder);
    if (direct <= 0 || parts <= 0 || forward <= 0 || tunnel <= 0) return 1;
    fmt::print("{} MiB, {}\n", mib,
               rate ? fmt::format("nginx at {} KiB/s per connection", *rate / 1024) : "full speed");
    for (const auto& [name, seconds] :
         {std::pair{"curl from nginx", direct}, std::pair{"part server", parts},
          std::pair{"relay, plain", forward}, std::pair{"relay, tunnel", tunnel}})
        fmt::print("  {:<16} {:8.2f} s {:9.1f} MiB/s  ratio to curl {:5.2f}\n", name, seconds,
                   static_cast<double>(mib) / seconds, seconds / direct);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 1 ? std::stoull(argv[1]) : 256;
    const auto curl = kzo::testing::find_program("curl");
    if (!curl || !kzo::testing::NginxServer::installed()) {
        std::fprintf(stderr, "needs curl and nginx\n");
        return 1;
    }
    if (run_case(*curl, mib, std::nullopt) != 0) return 1;
    // Limited: a relay adds one connection's worth; the part server reads ahead on six.
    return run_case(*curl, std::min<std::uint64_t>(mib, 64), 4 * 1024 * 1024);
}
