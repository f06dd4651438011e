#include "testing/video_clips.hpp"

#include <chrono>

#include "platform/process.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::testing {

std::expected<void, std::string> make_clip(const std::filesystem::path& folder,
                                           const std::vector<std::string>& output_args,
                                           const ClipSpec& spec) {
    platform::ProcessSpec make;
    make.program = kFfmpeg;
    make.args = {"-hide_banner",
                 "-loglevel",
                 "error",
                 "-y",
                 "-f",
                 "lavfi",
                 "-i",
                 "testsrc=duration=" + std::to_string(spec.seconds) + ":size=" + spec.size + ":rate=10"};
    if (spec.sound)
        make.args.insert(make.args.end(),
                         {"-f", "lavfi", "-i", "sine=duration=" + std::to_string(spec.seconds)});
    make.args.insert(make.args.end(), {"-c:v", spec.video_codec});
    if (spec.sound) make.args.insert(make.args.end(), {"-c:a", "aac", "-shortest"});
    make.args.insert(make.args.end(), output_args.begin(), output_args.end());
    make.working_folder = folder;
    make.time_limit = std::chrono::seconds(60);
    auto made = platform::run_process(make);
    if (!made) return std::unexpected(made.error().text);
    if (!made->succeeded()) return std::unexpected("ffmpeg failed: " + made->err);
    return {};
}

std::optional<std::string> video_tools_missing(bool with_ffmpeg) {
    std::vector<std::pair<const char*, const char*>> needed = {{kYtdlp, "yt-dlp"}};
    if (with_ffmpeg) needed.emplace_back(kFfmpeg, "ffmpeg");
    needed.emplace_back(NginxServer::kProgram, "nginx");
    for (const auto& [program, what] : needed)
        if (!program_installed(program)) return std::string(what) + " is not installed (" + program + ")";
    return std::nullopt;
}

}  // namespace kzo::testing
