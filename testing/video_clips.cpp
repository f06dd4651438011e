/*
 * Assembles ffmpeg command lines and runs them under a time limit, turning a failed start or a bad
 * exit into an error text. make_clip puts inputs, codecs and the caller's output arguments in
 * order and leaves the running to run_ffmpeg. The tool check runs nothing; it only looks for the
 * programs.
 */
#include "testing/video_clips.hpp"

#include <chrono>

#include "platform/runtime/process.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::testing {

std::expected<void, std::string> run_ffmpeg(const std::vector<std::string>& args,
                                            std::optional<std::filesystem::path> folder) {
    platform::ProcessSpec make;
    make.program = kFfmpeg;
    make.args = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    make.args.insert(make.args.end(), args.begin(), args.end());
    make.working_folder = std::move(folder);
    make.time_limit = std::chrono::seconds(60);
    auto made = platform::run_process(make);
    if (!made) return std::unexpected(made.error().text);
    if (!made->succeeded()) return std::unexpected("ffmpeg failed: " + made->err);
    return {};
}

std::expected<void, std::string> make_clip(const std::filesystem::path& folder,
                                           const std::vector<std::string>& output_args,
                                           const ClipSpec& spec) {
    // With the default spec this reads testsrc=duration=2:size=160x120:rate=10, which gives 20
    // frames.
    std::vector<std::string> args = {
        "-f", "lavfi", "-i",
        "testsrc=duration=" + std::to_string(spec.seconds) + ":size=" + spec.size + ":rate=10"};
    if (spec.sound)
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=duration=" + std::to_string(spec.seconds)});
    // ffmpeg applies options to the next file named, so the codecs must come after both inputs and
    // before the output.
    args.insert(args.end(), {"-c:v", spec.video_codec});
    if (spec.sound) args.insert(args.end(), {"-c:a", "aac", "-shortest"});
    args.insert(args.end(), output_args.begin(), output_args.end());
    return run_ffmpeg(args, folder);
}

std::optional<std::string> video_tools_missing(bool with_ffmpeg) {
    std::vector<std::pair<const char*, const char*>> needed = {{kYtdlp, "yt-dlp"}};
    if (with_ffmpeg) needed.emplace_back(kFfmpeg, "ffmpeg");
    needed.emplace_back(NginxServer::kProgram, "nginx");
    // Stops at the first absent program, so the reason names one tool even when several are
    // missing.
    for (const auto& [program, what] : needed)
        if (!program_installed(program)) return std::string(what) + " is not installed (" + program + ")";
    return std::nullopt;
}

}  // namespace kzo::testing
