/*
 * Runs the HatchZip program on an archive in place and keeps a small record on disk so that a
 * stopped run can be continued. A new run picks an output folder and saves the record before the
 * program starts; a resumed run goes on in the folder it is given. While the program works, a
 * watcher measures the output against the limits, and afterwards the exit code is turned into an
 * ExtractError. The output is then moved out, or left in place and reported as partial.
 */
#include "extract/hatchzip.hpp"

#include <unistd.h>

#include <fmt/format.h>
#include <system_error>

#include "engine/naming/file_name.hpp"
#include "extract/builtin_extract.hpp"
#include "extract/entry_names.hpp"
#include "extract/in_place_move.hpp"
#include "extract/supervised.hpp"
#include "extract/text_case.hpp"
#include "extract/volume_set.hpp"
#include "platform/files/folder_list.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::extract {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHatchzip = "kzo_extract::hatchzip";
constexpr std::string_view kRunLog = "extract: {} extract {} (in place)";
constexpr std::string_view kStoppedLog = "extract: HatchZip stopped: {}";
constexpr std::string_view kHatchzipFailed = "HatchZip failed";
constexpr std::string_view kNotUnicode = "not a Unicode path";
constexpr std::string_view kLineBreak = "a line break in a path";

platform::IoError invalid_input(std::string_view text) {
    return platform::IoError::because(platform::IoErrorKind::InvalidInput, text);
}

// The record stores one path per line as text, so a line break inside a path would make
// read_run_record() split it in the wrong place.
std::optional<platform::IoError> check_record_path(const fs::path& p) {
    if (!platform::is_valid_utf8(p.native())) return invalid_input(kNotUnicode);
    if (p.native().find('\n') != std::string::npos) return invalid_input(kLineBreak);
    return std::nullopt;
}

// Whether the folder holds anything; none when it cannot be listed.
std::optional<bool> has_entries(const fs::path& folder) {
    auto entries = platform::list_folder(folder);
    if (!entries) return std::nullopt;
    return !entries->empty();
}

// Stops at the maximum instead of wrapping, so adding to a byte limit that is already huge can't
// turn it into a tiny one.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

namespace {

// The name is a 64-bit hash of the text, padded to 16 hex digits. Records on disk are found again
// only through this calculation, so changing a constant or the order of the steps would leave
// stopped runs without their record.
fs::path record_named_by(const fs::path& runs_folder, std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // The unsigned type matters: as a signed char, a byte of 0x80 or more would be sign-extended
    // and change the upper bits of the hash.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return runs_folder / fmt::format("{:016x}.run", hash);
}

// Earlier versions named the record after the path as it is.
fs::path earlier_run_record_path(const fs::path& runs_folder, const fs::path& archive) {
    return record_named_by(runs_folder, lossy_utf8(archive.native()));
}

}  // namespace

fs::path run_record_path(const fs::path& runs_folder, const fs::path& archive) {
    return record_named_by(runs_folder, lower_text(lossy_utf8(archive.native())));
}

// Tries the current record name first, then the earlier one. The stored path has to equal the
// given one byte for byte, so a relative path does not find a record written for the absolute one.
std::optional<RunRecord> find_run_record(const fs::path& runs_folder, const fs::path& archive) {
    for (const fs::path& record :
         {run_record_path(runs_folder, archive), earlier_run_record_path(runs_folder, archive)}) {
        auto read = read_run_record(record);
        // Names that differ only in letter case share a record: it must name this very path.
        if (read && read->archive == archive.native()) return read;
    }
    return std::nullopt;
}

void remove_run_record(const fs::path& runs_folder, const fs::path& archive) {
    std::error_code ignored;
    const fs::path record = run_record_path(runs_folder, archive);
    auto read = read_run_record(record);
    // Another archive's record of the same name stays for its own run to continue.
    if (!read || read->archive == archive.native()) fs::remove(record, ignored);
    fs::remove(earlier_run_record_path(runs_folder, archive), ignored);
}

// A record reading "/a/x.zip", line break, "/b/out", line break gives /a/x.zip as the archive and
// /b/out as the output. Both line breaks are required, so a record cut off before the second one
// counts as none; text after it is ignored.
std::optional<RunRecord> read_run_record(const fs::path& record) {
    auto text = platform::read_file(record);
    if (!text) return std::nullopt;
    auto first = text->find('\n');
    if (first == std::string::npos) return std::nullopt;
    auto second = text->find('\n', first + 1);
    if (second == std::string::npos) return std::nullopt;
    return RunRecord{text->substr(0, first), text->substr(first + 1, second - first - 1)};
}

// None means success. Exit codes without a case of their own become Damaged with the program's
// first error line, which is the text extract_archive() searches for the advice to keep the
// archive.
std::optional<ExtractError> classify_hatchzip_exit(int exit_code, std::string_view error_output,
                                                   bool have_password) {
    if (exit_code == 0) return std::nullopt;
    std::string message = first_error_line(error_output).value_or(std::string(kHatchzipFailed));
    switch (exit_code) {
        case 3:
            return ExtractError::no_space(message);
        case 5:
            // The program's code is the same in both cases; whether a password was handed over
            // decides if the user is told that it is wrong or that one is needed.
            return have_password ? ExtractError::wrong_password() : ExtractError::needs_password();
        case 130:
            return ExtractError::cancelled();
        default:
            return ExtractError::damaged(message);
    }
}

namespace {

// Returns the bare unexpected value, which converts to an ExtractResult of any type, so functions
// with different results can share it.
std::unexpected<ExtractError> io_failure(platform::IoError e) {
    return std::unexpected(ExtractError::from_io(std::move(e)));
}

// A new output folder beside the archive's destination, written down in the run record so that a later run
// can resume into it; a resumed run goes on in the folder it was given.
ExtractResult<fs::path> choose_output(const fs::path& archive, const std::string& base,
                                      const fs::path& runs_folder,
                                      const std::optional<fs::path>& resume_output,
                                      const ExtractOptions& options) {
    if (resume_output) return *resume_output;
    // A base name of "Photos" gives "Photos.hatchzip-out" in the destination, and another name is
    // sought if that one is taken.
    fs::path output = options.destination / (engine::safe_file_name(base) + ".hatchzip-out");
    if (entry_exists(output)) output = unique_path(output);
    // Both paths are checked before the record folder is made, so a refused path leaves nothing on
    // disk.
    if (auto bad = check_record_path(archive)) return io_failure(*bad);
    if (auto bad = check_record_path(output)) return io_failure(*bad);
    std::error_code ec;
    fs::create_directories(runs_folder, ec);
    if (ec) return io_failure(platform::IoError::from_errno(ec.value()));
    fs::path record = run_record_path(runs_folder, archive);
    // Saved before the output folder exists and the program starts, so a run that is cut off at
    // any later point can be found again. The archive comes first and the output second, as
    // read_run_record() expects.
    if (auto w = safesave::save_file(record, archive.native() + "\n" + output.native() + "\n"); !w)
        return io_failure(w.error());
    return output;
}

// The bytes of the archive, all its volumes counted.
std::uint64_t archive_bytes(const fs::path& archive) {
    std::uint64_t total = 0;
    if (auto set = find_volume_set(archive)) {
        for (const auto& v : set->volumes) total = add_sat(total, path_exists(v).size);
    } else {
        total = path_exists(archive).size;
    }
    return total;
}

// Runs HatchZip, stopping it when the output outgrows the limits; the failure, if any.
std::optional<ExtractError> run_hatchzip(const fs::path& program, const fs::path& archive_abs,
                                         const fs::path& output_abs, std::uint64_t byte_limit,
                                         const ExtractOptions& options) {
    SupervisedCommand command;
    command.program = program;
    // The "--" ends the options, so what follows is taken as a path. The password is not among the
    // arguments, which a process listing can show; it goes through the environment below.
    command.args = {"extract", "--output=" + output_abs.string(), "-y", "-q", "--", archive_abs.string()};
    // Since the program works inside the output folder, both paths have to be absolute; a relative
    // one would be looked up from there.
    command.working_folder = output_abs;
    command.environment.push_back({std::string(kHatchzipPasswordVariable), options.password});
    log::info(kHatchzip, fmt::format(fmt::runtime(kRunLog), lossy_utf8(program.native()),
                                     lossy_utf8(archive_abs.native())));

    TreeLimits limits{true, byte_limit, options.max_entries};
    bool free_space_bound = options.free_space_bound;
    // Each call starts with fresh counters and measures the whole tree again, so sizes do not add
    // up from one call to the next. The path is captured by reference and has to outlive the run.
    Watcher watcher = [&output_abs, limits, free_space_bound]() -> ExtractResult<> {
        TreeCounters counters;
        auto measured = measure_tree(output_abs, counters, limits);
        // Made anew through byte_limit_error(), so the user reads about missing free space when
        // that is what set the limit.
        if (!measured && measured.error().kind == ExtractErrorKind::TooLarge)
            return std::unexpected(
                byte_limit_error(measured.error().would_write, measured.error().limit, free_space_bound));
        return measured;
    };
    auto ran = run_supervised(std::move(command), std::nullopt, {}, options.cancel, watcher);
    if (!ran) {
        if (ran.error().kind == ExtractErrorKind::TooLarge ||
            ran.error().kind == ExtractErrorKind::TooManyEntries)
            log::warn(kHatchzip, fmt::format(fmt::runtime(kStoppedLog), ran.error().display()));
        return ran.error();
    }
    return classify_hatchzip_exit(ran->exit_code, ran->error_output, options.password.has_value());
}

// A failed run leaves nothing when it wrote nothing or failed for want of a password or of space; otherwise
// what it wrote stays as a partial result.
std::unexpected<ExtractError> failed_run(const fs::path& output, ExtractError failure) {
    auto any = has_entries(output);
    // These kinds are returned even when there is output, because Partial holds only the folder
    // and would hide that a password or space is needed. Other failures with output, a cancel
    // among them, come back as Partial.
    bool keep_error = failure.kind == ExtractErrorKind::NeedsPassword ||
                      failure.kind == ExtractErrorKind::WrongPassword ||
                      failure.kind == ExtractErrorKind::NoSpace;
    if (keep_error || !any || !*any) {
        ::rmdir(output.c_str());
        return std::unexpected(std::move(failure));
    }
    return std::unexpected(ExtractError::partial(output));
}

}  // namespace

ExtractResult<MoveOutcome> extract_with_hatchzip(const fs::path& program, const fs::path& archive,
                                                 const fs::path& runs_folder,
                                                 const std::optional<fs::path>& resume_output,
                                                 const ExtractOptions& options) {
    // A problem with the volumes ends the run here, before a record or an output folder is made.
    if (auto v = volume_names(file_name_text(archive)); v && v->scheme == VolumeScheme::Split) {
        auto opened = open_split_volumes(archive);
        if (!opened) return std::unexpected(opened.error());
    }
    std::string base = archive_base_name(archive);
    auto output = choose_output(archive, base, runs_folder, resume_output, options);
    if (!output) return std::unexpected(output.error());
    // The output may exceed max_bytes by the size of the archive: 10 GiB with a 2 GiB archive
    // gives 12 GiB. The size is taken before the program starts, since an in-place run can change
    // the archive.
    std::uint64_t byte_limit = add_sat(options.max_bytes, archive_bytes(archive));

    std::error_code ec;
    // Needed before the start because the program uses this folder as its working folder. For a
    // resumed run the folder may already exist, which is no error.
    fs::create_directories(*output, ec);
    if (ec) return io_failure(platform::IoError::from_errno(ec.value()));
    auto failure =
        run_hatchzip(program, absolute_or_same(archive), absolute_or_same(*output), byte_limit, options);

    // A progress file that is still there means the run can be continued, so the record is kept
    // for find_run_record(). This stands before the failure test because it applies to failed and
    // successful runs alike.
    if (!has_hatchzip_progress_file(archive)) remove_run_record(runs_folder, archive);
    if (failure) return failed_run(*output, std::move(*failure));
    return move_out_in_place(*output, base, options);
}

}  // namespace kzo::extract
