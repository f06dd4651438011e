#pragma once
// Testing a finished archive for damage without extracting it: 7-Zip's test command and its verdict, our own
// test of ZIP archives with the damaged entries' byte windows, and the report shown to the user.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "extract/extract_context.hpp"
#include "extract/extract_error.hpp"

namespace kzo::extract {

// Thousandths (0 to 1000), written here and read by the worker's display.
using ProgressCell = std::atomic<std::uint32_t>*;

enum class SevenZipVerdictKind { Passed, NeedsPassword, Failed, MissingVolume, Damaged };

struct SevenZipVerdict {
    SevenZipVerdictKind kind = SevenZipVerdictKind::Passed;
    int exit_code = 0;               // Passed, Failed
    std::string message;             // Failed, Damaged: 7-Zip's first error lines
    std::vector<std::string> names;  // Damaged: "/"-separated, immediate repeats removed
    bool cut_short = false;          // Damaged: the output mentions an unexpected end
};

struct DamagedEntry {
    std::string name;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool operator==(const DamagedEntry&) const = default;
};

struct ZipTestReport {
    std::vector<DamagedEntry> damaged;
    bool needs_password = false;
    bool unsupported = false;
    bool layout_ok = false;
};

using ByteRange = std::pair<std::uint64_t, std::uint64_t>;

// The text of a damaged archive's first names (`TestReport::listed`) for the log and the user.
inline constexpr std::string_view kDamagedMessage = "damaged: {problem}";

struct TestReport {
    std::vector<std::string> names;
    std::string listed;  // the first few names, for `kDamagedMessage`
    std::optional<std::vector<ByteRange>> ranges;
};

ExtractResult<SevenZipVerdict> parse_7zip_output(const std::filesystem::path& program,
                                                 const std::filesystem::path& archive, CancelFlag cancel,
                                                 ProgressCell progress);
// The classification of a finished test run, by exit code and error output.
SevenZipVerdict classify_7zip_test(int exit_code, std::string_view error_output);
// A Failed verdict's text: "7-Zip ended with {code}: {output}" for an exit code other than 2, else its lines;
// in the active interface language, or in English for the log.
std::string seven_zip_failure_text(const SevenZipVerdict& verdict);
std::string seven_zip_failure_log_text(const SevenZipVerdict& verdict);

ExtractResult<ZipTestReport> test_archive(const std::filesystem::path& archive, CancelFlag cancel,
                                          ProgressCell progress);
ExtractResult<bool> zip_entries_overlap(const std::filesystem::path& archive, bool split);
// Whether any entry of the ZIP is encrypted: then it cannot be tested without its password.
ExtractResult<bool> zip_entries_encrypted(const std::filesystem::path& archive, bool split);
std::string entries_overlap_text();
// The quick check as the archive test runs it before testing a ZIP: a .zip.001 set is read across its
// volumes; one that can't be read counts as no overlap, for the test that follows to report.
bool zip_test_finds_overlap(const std::filesystem::path& archive);
bool damaged_names_covered(const std::vector<DamagedEntry>& damaged, const std::vector<std::string>& names);
std::optional<std::vector<ByteRange>> damaged_ranges(const ZipTestReport& report);
ExtractResult<std::optional<TestReport>> make_test_report(const ZipTestReport& report, bool no_ranges);

// Reads "NN%" progress from an outside program's standard output chunks; `buffer` is kept between calls.
void read_progress_percent(std::string_view chunk, std::string& buffer, ProgressCell progress);

}  // namespace kzo::extract
