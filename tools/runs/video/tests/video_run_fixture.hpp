#pragma once
// The whole-run tests' fixture: a scripted yt-dlp stand-in, its recorded arguments, the run's outcome.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/eventually.hpp"
#include "testing/file_text.hpp"
#include "testing/temp_dir.hpp"
#include "tools/runs/video/video_run.hpp"

namespace kzo::tools::video_run_testing {

using kzo::testing::read_file;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;

inline bool process_gone(int pid) {
    if (::kill(pid, 0) != 0) return true;
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

inline constexpr std::string_view kInfo =
    R"({"id":"v1","title":"Clip","extractor":"generic","webpage_url":"https://video.example/v1","duration":60,)"
    R"("formats":[{"format_id":"137","url":"https://media.example/137.mp4","ext":"mp4","height":720,)"
    R"("vcodec":"avc1","acodec":"none","protocol":"https"},{"format_id":"140","url":"https://media.example/140.m4a",)"
    R"("ext":"m4a","vcodec":"none","acodec":"mp4a","protocol":"https"}])";

class VideoRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(records());
        fs::create_directories(folder());
        ::setenv("KZO_FAKE_RECORD", records().c_str(), 1);
        ::setenv("KZO_FAKE_SCRIPT", (dir.path() / "script").c_str(), 1);
        ::setenv("KZO_SUBS_RETRY_SECS", "0", 1);
    }
    fs::path records() const { return dir.path() / "records"; }
    fs::path folder() const { return dir.path() / "videos"; }

    // The look-up answers with the information (and `extra` members); the rest of the script follows.
    void script(std::string_view rest, std::string_view extra = "") {
        std::string info(kInfo);
        std::ofstream(dir.path() / "info.json") << info << extra << "}";
        std::ofstream(dir.path() / "script")
            << "[when -J]\ncat " << (dir.path() / "info.json").string() << "\nexit 0\n"
            << rest;
    }

    VideoRequest request(std::string page = "https://video.example/v1") {
        VideoRequest r;
        r.ytdlp = KZO_FAKE_YTDLP;
        r.page = std::move(page);
        r.format_option = "bv*[height=720]+ba/b";
        r.folder = folder();
        r.stem = "clip";
        return r;
    }

    // A request whose streams the program fetches itself on `runtime`.
    VideoRequest own_fetch_request(platform::Runtime& runtime) {
        VideoRequest r = request();
        r.own_fetch = OwnFetch{&runtime, engine::DownloadOptions{}};
        return r;
    }

    VideoProgress finished(const VideoRun& run) {
        EXPECT_TRUE(testing::eventually([&] { return !video_run_snapshot(run).running(); }, 60s));
        // The run's thread lets go of the records last: nothing of it outlives the test.
        EXPECT_TRUE(testing::eventually([&] { return run.state.use_count() == 1; }, 30s));
        return video_run_snapshot(run);
    }

    // The row says "recording" once a part file is there, maybe still empty: a test's stop waits until
    // the stand-in has written the part whole, as a stop before anything was recorded keeps nothing.
    static bool holds(const fs::path& part, std::uintmax_t size) {
        return testing::eventually(
            [&] {
                std::error_code ec;
                return fs::file_size(part, ec) == size;
            },
            30s);
    }

    // The recorded arguments of every run, in order.
    std::vector<Args> runs() const {
        std::vector<Args> all;
        for (int n = 1; fs::exists(records() / ("run-" + std::to_string(n) + ".args")); ++n) {
            std::istringstream in(read_file(records() / ("run-" + std::to_string(n) + ".args")));
            Args args;
            for (std::string line; std::getline(in, line);) args.push_back(line);
            all.push_back(args);
        }
        return all;
    }
    static bool has(const Args& args, std::string_view a) {
        return std::find(args.begin(), args.end(), a) != args.end();
    }
    static std::optional<std::string> after(const Args& args, std::string_view a) {
        auto it = std::find(args.begin(), args.end(), a);
        if (it == args.end() || it + 1 == args.end()) return std::nullopt;
        return *(it + 1);
    }
    static std::string said(const VideoProgress& p) {
        if (const auto* failed = std::get_if<RunFailed>(&p.outcome))
            return "failed: " + engine::run_error_log_text(failed->error);
        return p.log.empty() ? std::string() : p.log.back().text;
    }
    static std::vector<std::string> notices(const VideoProgress& p) {
        std::vector<std::string> texts;
        for (const RunLogLine& l : p.log) texts.push_back(l.text);
        return texts;
    }

    testing::TempDir dir{"video-run"};
    // Last: every run of the test is joined before its folders go.
    platform::OwnedThreads threads;
};

}  // namespace kzo::tools::video_run_testing
