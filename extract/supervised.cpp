#include "extract/supervised.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "extract/text_case.hpp"
#include "platform/text/text.hpp"

namespace kzo::extract {

namespace {

constexpr auto kCycle = std::chrono::milliseconds(50);
constexpr auto kFirstPoll = std::chrono::milliseconds(250);
constexpr std::string_view kErrorPrefix = "error:";

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

}  // namespace

ExtractResult<SupervisedOutput> run_supervised(SupervisedCommand command, std::optional<std::string> input,
                                               OutputHandler on_output, CancelFlag cancel,
                                               const Watcher& watcher) {
    auto is_cancelled = [&] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };
    if (is_cancelled()) return std::unexpected(ExtractError::cancelled());

    platform::ProcessSpec spec;
    spec.program = command.program.string();
    spec.args = std::move(command.args);
    spec.working_folder = std::move(command.working_folder);
    spec.environment = std::move(command.environment);
    if (input) spec.stdin_data = *input + "\n";
    spec.stdout_mode = on_output ? platform::OutputMode::Capture : platform::OutputMode::Discard;
    spec.stderr_mode = platform::OutputMode::Capture;
    spec.output_limit = kErrorOutputLimit;
    platform::ProcessLines lines;
    if (on_output) lines.on_stdout_chunk = std::move(on_output);
    auto started = platform::Process::start(std::move(spec), std::move(lines));
    if (!started) return std::unexpected(ExtractError::from_io(started.error()));
    platform::Process process = std::move(*started);

    auto finish = [&]() -> ExtractResult<SupervisedOutput> {
        auto result = process.wait();
        if (!result) return std::unexpected(ExtractError::from_io(result.error()));
        SupervisedOutput out;
        out.exit_code = result->exit_code ? *result->exit_code : 128 + result->term_signal.value_or(0);
        out.error_output = lossy_utf8(result->err);
        return out;
    };
    auto stop = [&](ExtractError error) -> ExtractResult<SupervisedOutput> {
        process.terminate();
        (void)process.wait();
        return std::unexpected(std::move(error));
    };

    auto deadline = std::chrono::steady_clock::now() + kFirstPoll;
    while (true) {
        if (is_cancelled()) return stop(ExtractError::cancelled());
        if (process.wait_for(std::chrono::milliseconds(0))) {
            auto out = finish();
            if (auto w = watcher ? watcher() : ExtractResult<>{}; !w) return std::unexpected(w.error());
            return out;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline && watcher) {
            auto w = watcher();
            auto after = std::chrono::steady_clock::now();
            if (!w) return stop(std::move(w.error()));
            auto took = std::chrono::duration_cast<std::chrono::milliseconds>(after - now);
            deadline = after + std::max<std::chrono::milliseconds>(kFirstPoll, took * 5);
        }
        process.wait_for(kCycle);
    }
}

std::optional<std::string> first_text_line(std::string_view text) {
    for (auto line : split_lines(text))
        if (!platform::trim_unicode_space(line).empty()) return std::string(line);
    return std::nullopt;
}

std::optional<std::string> first_error_line(std::string_view text) {
    for (auto line : split_lines(text)) {
        std::string_view rest = platform::trim_unicode_space(line);
        while (rest.starts_with(kErrorPrefix)) rest.remove_prefix(kErrorPrefix.size());
        rest = platform::trim_unicode_space(rest);
        if (!rest.empty()) return std::string(rest);
    }
    return std::nullopt;
}

bool has_hatchzip_progress_file(const std::filesystem::path& archive) {
    std::filesystem::path progress = archive;
    progress += ".hatchzip";
    struct stat st {};
    return ::lstat(progress.c_str(), &st) == 0;
}

PathFacts path_exists(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, static_cast<std::uint64_t>(st.st_size)};
}

std::filesystem::path absolute_or_same(const std::filesystem::path& path) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs;
}

}  // namespace kzo::extract
