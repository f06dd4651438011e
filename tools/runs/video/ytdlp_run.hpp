#pragma once
// One run of yt-dlp for a video attempt: started into the run's helper slot (so a stop ends it), its
// standard output read for the JQV* marker lines, its progress kept up to date (from the JQVP lines, the
// post-processed file's size, a live recording's partial files), and its end judged.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/partserve/part_server.hpp"
#include "tools/runs/marker_lines.hpp"
#include "tools/runs/run_settings.hpp"
#include "tools/runs/video/video_records.hpp"

namespace kzo::tools {

struct YtdlpStopped {};
struct YtdlpNotStarted {
    engine::RunError error;
};
struct YtdlpEnded {
    std::vector<std::filesystem::path> chapter_files;
    std::vector<std::string> warnings;
    std::string message;  // English, as the log and the retry's checks read it
    // What the row shows when it is not the message's own words.
    std::optional<engine::RunError> error;
    std::optional<std::filesystem::path> final_file;
    std::optional<std::string> chosen_format;
    std::optional<std::filesystem::path> processed_file;
    std::optional<int> exit_code;  // none: waiting for it failed
    std::string wait_error;

    bool succeeded() const { return exit_code == 0; }
    engine::RunError failure() const { return error ? *error : engine::RunError::Words{message}; }
};
using YtdlpOutcome = std::variant<YtdlpStopped, YtdlpNotStarted, YtdlpEnded>;

struct YtdlpRun {
    std::filesystem::path ytdlp;
    std::string page;
    std::vector<std::string> args;
    std::filesystem::path info_file;
    RunSettings settings;
};

// A cut part read through the part server: the run's progress comes from it.
struct PartRecord {
    std::optional<std::uint64_t> expected_size;
    std::shared_ptr<PartServer> server;
};

inline constexpr std::size_t kYtdlpLineLimit = std::size_t{1} << 20;

// Blocks until yt-dlp ended and its output was read.
YtdlpOutcome run_ytdlp(const YtdlpRun& run, RunState& state, HelperSlot& slot, ProgressTally* tally,
                       RunControl& control, bool live, const PartRecord* part = nullptr);

// The first word of the chosen format split at "+"; none when it is missing or blank.
std::optional<std::vector<std::string>> chosen_stream_ids(const std::optional<std::string>& chosen);

// A file of the stem ("<stem>." and more) right in the "-o" template's folder.
bool is_output_file(const std::filesystem::path& path, const std::vector<std::string>& args);
// The chapter files a JQVC rest names that lie in the output folder and begin with "<stem> - ".
std::vector<std::filesystem::path> chapter_files_of(std::string_view rest,
                                                    const std::vector<std::string>& args);

}  // namespace kzo::tools
