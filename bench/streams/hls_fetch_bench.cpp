// Our HLS fetch (the piece downloader on 8 connections) against ffmpeg's own fetch ("-i URL -c copy") and
// yt-dlp's ("--hls-prefer-native -N 8") in the same run, from nginx on loopback: 400 segments of about
// 512 KiB, in the clear and with AES-128, with nginx holding each connection to 4 MiB/s and unlimited.
//
//   kzo_bench_hls_fetch [segments]
//
// HLS_BENCH_STREAMS=folder keeps the made streams there and reuses them in later runs (for profiling);
// HLS_BENCH_OURS=1 runs only our fetch.
// Prints each way's seconds, its ratio to ours, and our peak memory. The limited case also prints the
// time the rate allows: size / (8 × rate).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/runtime/runtime.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"
#include "tools/pieces/stream_fetch.hpp"
#include "tools/streams/stream_control.hpp"

namespace {

namespace fs = std::filesystem;

// In bytes per second, 4 × 1,048,576 = 4,194,304. The shift by 20 in run_case turns it back into
// MiB for the heading.
constexpr std::size_t kRate = 4 << 20;

// The fetch's record: only whether it ended well matters here.
class QuietRecord : public kzo::tools::StreamRunRecord {
  public:
    void record_stream_progress(std::uint64_t, bool, std::uint64_t, std::uint64_t,
                                kzo::tools::StreamProgress) override {}
    // Never asks for a stop, so a fetch ends only by finishing or failing.
    bool run_stop_asked() const override { return false; }
    // Keeps just the latest notice, which our_seconds prints beside the reason when the fetch
    // fails.
    void add_run_notice(std::string text) override { last_notice = std::move(text); }
    std::string last_notice;
};

// One second of MPEG-2 video at a constant 4 Mbit/s is one segment of about 512 KiB.
bool make_stream(const fs::path& ffmpeg, const fs::path& folder, int segments, bool encrypted) {
    // ffmpeg runs inside this folder, so the relative names of segments, playlist and key file all
    // land here. A key frame every 25 frames at 25 frames a second lets the muxer cut at each full
    // second, and equal lowest and highest rates keep the segments alike in size: 4,200,000 bits
    // are 525,000 bytes, to which the container adds a little.
    fs::create_directories(folder);
    std::vector<std::string> args{"-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  fmt::format("testsrc2=size=640x360:rate=25:duration={}", segments),
                                  "-c:v",
                                  "mpeg2video",
                                  "-b:v",
                                  "4200k",
                                  "-minrate",
                                  "4200k",
                                  "-maxrate",
                                  "4200k",
                                  "-bufsize",
                                  "2M",
                                  "-g",
                                  "25",
                                  "-f",
                                  "hls",
                                  "-hls_time",
                                  "1",
                                  "-hls_playlist_type",
                                  "vod",
                                  "-hls_segment_filename",
                                  "seg%04d.ts"};
    if (encrypted) {
        // AES-128 takes a key of exactly 16 bytes, so the text has 16 characters and no newline
        // after it. The stream is a temporary that closes at the end of the statement, so the file
        // is complete before ffmpeg reads it.
        std::ofstream(folder / "key.bin", std::ios::binary) << std::string("0123456789abcdef");
        // The first line is the address written into the playlist and the second is the path where
        // ffmpeg reads the key. The address is relative, so a client asks for the key beside the
        // playlist, and nginx serves it from the same folder.
        std::ofstream(folder / "key.info") << "key.bin\n" << (folder / "key.bin").string() << "\n";
        args.insert(args.end(), {"-hls_key_info_file", "key.info"});
    }
    args.push_back("index.m3u8");
    const kzo::testing::ToolRun made = kzo::testing::run_tool(ffmpeg.string(), args, folder);
    if (made.exit_code != 0) std::fprintf(stderr, "ffmpeg could not make the stream: %s\n", made.err.c_str());
    return made.exit_code == 0;
}

// Counts the segments alone; the playlist and the key files would otherwise add to the size behind
// each speed and behind the time the rate allows.
std::uint64_t segment_bytes(const fs::path& folder) {
    std::uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".ts") total += fs::file_size(entry.path());
    return total;
}

double seconds_since(std::chrono::steady_clock::time_point began) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

double our_seconds(kzo::platform::Runtime& runtime, const std::string& address, const fs::path& target) {
    kzo::tools::StreamPlan plan;
    plan.format_id = "bench";
    plan.path = target;
    plan.address = address;
    plan.fetch = kzo::tools::fetch::MediaPlaylist{};
    kzo::engine::DownloadOptions options;
    options.connections = 8;
    kzo::tools::StreamFetchSetup setup{runtime, options, kzo::tools::new_stream_control()};
    // Answers each lookup with Gone, as there is no site to ask for a new address: a fetch that
    // needs one gets a failure, not a second chance.
    auto relookup = std::make_shared<const kzo::tools::FormatRelookup>(
        [](const std::string& id) -> std::expected<kzo::json::Value, kzo::tools::RelookupFailure> {
            return std::unexpected(kzo::tools::relookup_failure::Gone{id});
        });
    QuietRecord record;
    // The plan, the options and the lookup are ready by now, so only the fetch itself is timed.
    // The address is used without a test that it parsed; run_case builds it from nginx's own.
    const auto began = std::chrono::steady_clock::now();
    const auto outcome =
        kzo::tools::fetch_streams({plan}, setup, *kzo::net::Url::parse(address), relookup, record);
    const double took = seconds_since(began);
    if (outcome.kind != kzo::tools::FetchOutcome::Kind::Done) {
        std::fprintf(stderr, "our fetch failed: %s %s\n", kzo::tools::fetch_failure_text(outcome).c_str(),
                     record.last_notice.c_str());
        return -1;
    }
    return took;
}

// The time covers the tool's whole process, its start included, whereas our fetch is timed inside
// this one. A failed tool gives -1, which print_row shows as a failed row.
double tool_seconds(const fs::path& tool, const std::vector<std::string>& args, const fs::path& folder) {
    const auto began = std::chrono::steady_clock::now();
    const kzo::testing::ToolRun run = kzo::testing::run_tool(tool.string(), args, folder);
    const double took = seconds_since(began);
    if (run.exit_code != 0) {
        std::fprintf(stderr, "%s failed: %s\n", tool.filename().c_str(), run.err.c_str());
        return -1;
    }
    return took;
}

// The last column is our time over this row's: if we take 5 s and the tool 10 s it shows 0.50, so
// below 1 means ours was faster. 200 MiB in 10 s shows as 20.0 MiB/s.
void print_row(const char* what, double seconds, double ours, std::uint64_t bytes) {
    if (seconds < 0) return (void)std::printf("  %-28s failed\n", what);
    std::printf("  %-28s %7.2f s  %7.1f MiB/s  ours / it: %.2f\n", what, seconds,
                static_cast<double>(bytes) / (1 << 20) / seconds, ours / seconds);
}

// Starts a fresh nginx for each case, as the rate is one of its start options. Returns 1 only when
// nginx or our own fetch fails; a failed tool costs its row but not the case.
int run_case(const fs::path& ffmpeg, const std::optional<fs::path>& ytdlp, const fs::path& streams,
             bool encrypted, std::optional<std::size_t> rate) {
    kzo::testing::NginxOptions options;
    options.rate_limit = rate;
    // The doubled braces come out as single ones in the nginx text. The alias maps /s/clear/ and
    // /s/aes/ to the two stream folders.
    options.extra_locations = fmt::format("location /s/ {{ alias {}/; }}", streams.string());
    auto nginx = kzo::testing::NginxServer::start(options);
    if (!nginx) {
        std::fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
        return 1;
    }
    const std::string name = encrypted ? "aes" : "clear";
    const std::string address = nginx->url("/s/" + name + "/index.m3u8");
    const std::uint64_t bytes = segment_bytes(streams / name);
    kzo::testing::TempDir out("hls-bench");
    kzo::platform::Runtime runtime{kzo::platform::RuntimeOptions{"kzo-bench", 4, "kzo-bench-b", 2, {}}};

    std::printf("%s, %s: %.1f MiB\n", encrypted ? "AES-128" : "clear",
                rate ? fmt::format("{} MiB/s per connection", *rate >> 20).c_str() : "unlimited",
                static_cast<double>(bytes) / (1 << 20));
    const double ours = our_seconds(runtime, address, out.path() / "ours.ts");
    print_row("ours (8 connections)", ours, ours, bytes);
    // The other rows are all ratios to our time, so without it there is nothing to compare.
    if (ours < 0) return 1;
    // Being set is enough, whatever the value. This also skips the line on the time the rate
    // allows.
    if (std::getenv("HLS_BENCH_OURS")) return 0;
    print_row(
        "ffmpeg -c copy",
        tool_seconds(ffmpeg,
                     {"-hide_banner", "-loglevel", "error", "-i", address, "-c", "copy", "-y", "ffmpeg.ts"},
                     out.path()),
        ours, bytes);
    // yt-dlp is optional: without it the row is left out and the case still counts as good.
    if (ytdlp)
        print_row("yt-dlp --hls-prefer-native -N 8",
                  tool_seconds(*ytdlp,
                               {"--no-config", "--quiet", "--hls-prefer-native", "-N", "8", "--no-part", "-o",
                                "ytdlp.ts", address},
                               out.path()),
                  ours, bytes);
    // Eight connections at 4 MiB/s carry 32 MiB/s together, so 200 MiB need 6.25 s; a fetch of 6.5
    // s then shows 1.04, the cost over the limit itself.
    if (rate)
        std::printf("  the rate allows %.2f s: ours / that: %.2f\n",
                    static_cast<double>(bytes) / (8.0 * static_cast<double>(*rate)),
                    ours / (static_cast<double>(bytes) / (8.0 * static_cast<double>(*rate))));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int segments = argc > 1 ? std::atoi(argv[1]) : 400;
    const auto ffmpeg = kzo::testing::find_program("ffmpeg");
    if (!ffmpeg) {
        std::fprintf(stderr, "ffmpeg is not installed\n");
        return 1;
    }
    const auto ytdlp = kzo::testing::find_program("yt-dlp");
    if (!ytdlp) std::printf("yt-dlp is not installed: only ffmpeg is compared\n");
    // Declared in main so that the streams last through all the cases; its folder is used only
    // when the environment names no other.
    kzo::testing::TempDir made("hls-streams");
    const char* kept = std::getenv("HLS_BENCH_STREAMS");
    const fs::path streams = kept ? fs::path(kept) : made.path();
    for (bool encrypted : {false, true}) {
        const fs::path folder = streams / (encrypted ? "aes" : "clear");
        // A playlist already in the kept folder means the stream is taken as it is, whatever
        // segment count is asked for now. Another length needs another folder, or this one emptied
        // first.
        if (kept && fs::exists(folder / "index.m3u8")) continue;
        if (!make_stream(*ffmpeg, folder, segments, encrypted)) return 1;
    }
    // Four cases: clear and encrypted, each limited and then unlimited. A failed case is counted
    // and the others still run; the count only decides the exit code.
    int failed = 0;
    for (bool encrypted : {false, true})
        for (std::optional<std::size_t> rate :
             {std::optional<std::size_t>(kRate), std::optional<std::size_t>()})
            failed += run_case(*ffmpeg, ytdlp, streams, encrypted, rate);
    // RUSAGE_SELF leaves out child processes, so ffmpeg, yt-dlp and nginx don't count. The figure
    // is the highest point over all the cases together, in KiB on Linux.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("our peak memory: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024);
    return failed == 0 ? 0 : 1;
}
