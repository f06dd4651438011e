#pragma once
// The one supervisor of outside archive programs (7-Zip, HatchZip): starts the program through the platform
// process helper, feeds it a password line on standard input, reads its output, polls a watcher over what it
// writes, and stops it on cancel or when the watcher reports a crossed limit.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/extract_context.hpp"
#include "extract/extract_error.hpp"
#include "platform/runtime/process.hpp"

namespace kzo::extract {

struct SupervisedCommand {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::optional<std::filesystem::path> working_folder;
    std::vector<platform::EnvChange> environment;  // changes to our own environment
};

inline constexpr std::size_t kErrorOutputLimit = 4194304;

struct SupervisedOutput {
    int exit_code = 0;         // a program ended by a signal reports 128 + the signal
    std::string error_output;  // the first 4 MiB of standard error, lossy UTF-8
};

// Standard output in order, on the reader thread, as it arrives: chunks of up to 4096 bytes, not cut at line
// feeds, since 7-Zip redraws its percentage with backspaces and ends no line until it is done.
using OutputHandler = std::function<void(std::string_view chunk)>;
// Polled while the program runs and once after it ended; an error stops the program and is the answer.
using Watcher = std::function<ExtractResult<>()>;

ExtractResult<SupervisedOutput> run_supervised(SupervisedCommand command, std::optional<std::string> input,
                                               OutputHandler on_output, CancelFlag cancel,
                                               const Watcher& watcher);

// The first line holding something besides white space, untrimmed.
std::optional<std::string> first_text_line(std::string_view text);
// The first line not empty once trimmed and rid of directly repeated "error:" prefixes.
std::optional<std::string> first_error_line(std::string_view text);
// Whether "<archive>.hatchzip" exists beside the archive (links not followed).
bool has_hatchzip_progress_file(const std::filesystem::path& archive);

struct PathFacts {
    bool exists = false;
    std::uint64_t size = 0;
};
// Whether the path exists (links followed) and its size.
PathFacts path_exists(const std::filesystem::path& path);

// A path made absolute, or as given when that fails.
std::filesystem::path absolute_or_same(const std::filesystem::path& path);

}  // namespace kzo::extract
