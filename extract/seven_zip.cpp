/*
 * Runs 7-Zip as a child process on one archive and checks what it leaves in the staging folder.
 * extract_with_7zip builds the command, has the growing tree measured against the limits during
 * the run, and turns a failed exit into an error through classify_7zip_failure. Only after a
 * successful run does remove_unsafe_output audit the tree, and the totals in the context are
 * counted after that, so the order of these steps matters.
 */
#include "extract/seven_zip.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <system_error>

#include "extract/entry_names.hpp"
#include "extract/supervised.hpp"
#include "extract/text_case.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::extract {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExternal = "kzo_extract::external";
constexpr std::string_view kRunLog = "extract: {} x {}";
constexpr std::string_view kStoppedLog = "extract: 7-Zip stopped: {}";
constexpr std::string_view kSevenZipFailed = "7-Zip failed";
constexpr std::size_t kAuditDepth = 64;

bool holds(std::string_view text, std::string_view what) {
    return text.find(what) != std::string_view::npos;
}

}  // namespace

std::vector<std::string> seven_zip_extract_args(const fs::path& root_abs, const fs::path& archive_abs,
                                                bool have_password) {
    // 7-Zip answers its own questions with yes and keeps normal output and progress quiet; errors
    // still arrive on the error stream, which classify_7zip_failure reads.
    std::vector<std::string> args{"x", "-y", "-bso0", "-bsp0"};
    // "-p" alone keeps 7-Zip from asking; with a password it reads the line we give it on standard input.
    if (!have_password) args.emplace_back("-p");
    // 7-Zip wants the folder in the same argument as -o, with no space between.
    args.push_back("-o" + root_abs.string());
    // Ends the switches, so an archive path that begins with a dash is not taken for one.
    args.emplace_back("--");
    args.push_back(archive_abs.string());
    return args;
}

ExtractError classify_7zip_failure(std::string_view error_output, bool have_password) {
    // The phrases below are in lower case, so the output is lowered first. The message of a damage
    // error comes from this lowered text as well.
    std::string text = lower_text(error_output);
    // Only 7-Zip's own wording for a password problem counts; a file merely named "encrypted" does not.
    if (holds(text, "wrong password") || holds(text, "can not open encrypted archive") ||
        holds(text, "cannot open encrypted archive"))
        return have_password ? ExtractError::wrong_password() : ExtractError::needs_password();
    if (holds(text, "missing volume") || holds(text, "unexpected end of archive"))
        return ExtractError::missing_volume(0);
    auto first = first_text_line(text);
    std::string message =
        first ? std::string(platform::trim_unicode_space(*first)) : std::string(kSevenZipFailed);
    return ExtractError::damaged(message);
}

ExtractResult<> remove_unsafe_output(ExtractContext& context, const fs::path& root) {
    auto unsafe = find_unsafe_entries(root, kAuditDepth);
    if (!unsafe) return std::unexpected(ExtractError::from_io(unsafe.error()));
    for (const auto& entry : *unsafe) {
        // lstat looks at the entry itself, so a link to a folder does not count as a directory and
        // never reaches remove_all.
        struct stat st {};
        if (::lstat(entry.path.c_str(), &st) != 0)
            return std::unexpected(ExtractError::from_io(platform::IoError::from_errno(errno)));
        std::error_code ec;
        if (S_ISDIR(st.st_mode))
            fs::remove_all(entry.path, ec);
        else
            fs::remove(entry.path, ec);
    }
    for (const auto& entry : *unsafe) skip_entry(context, entry.name, entry.reason);
    return {};
}

ExtractResult<> extract_with_7zip(const fs::path& program, const fs::path& archive, ExtractContext& context,
                                  const std::optional<std::string>& password) {
    // The program is started inside the staging folder, where a relative path would point
    // somewhere else; hence both paths are made absolute first.
    fs::path root_abs = absolute_or_same(context.root);
    fs::path archive_abs = absolute_or_same(archive);
    SupervisedCommand command;
    command.program = program;
    command.args = seven_zip_extract_args(root_abs, archive_abs, password.has_value());
    command.working_folder = root_abs;
    log::info(kExternal, fmt::format(fmt::runtime(kRunLog), lossy_utf8(program.native()),
                                     lossy_utf8(archive_abs.native())));

    TreeLimits limits{true, context.max_bytes, context.max_entries};
    bool free_space_bound = context.free_space_bound;
    // 7-Zip writes the files itself, so the limits can only be checked by measuring the folder. A
    // TooLarge error is rebuilt to include free_space_bound, which measure_tree is not given. The
    // lambda holds root_abs by reference and must not outlive this call.
    Watcher watcher = [&root_abs, limits, free_space_bound]() -> ExtractResult<> {
        TreeCounters counters;
        auto measured = measure_tree(root_abs, counters, limits);
        if (!measured && measured.error().kind == ExtractErrorKind::TooLarge)
            return std::unexpected(
                byte_limit_error(measured.error().would_write, measured.error().limit, free_space_bound));
        return measured;
    };
    auto ran = run_supervised(std::move(command), password, {}, context.cancel, watcher);
    if (!ran) {
        if (ran.error().kind == ExtractErrorKind::TooLarge ||
            ran.error().kind == ExtractErrorKind::TooManyEntries)
            log::warn(kExternal, fmt::format(fmt::runtime(kStoppedLog), ran.error().display()));
        return std::unexpected(ran.error());
    }
    // Cancelling is tested before the exit code, or a cancelled run that ended with an error would
    // be reported as a damaged archive.
    if (context.cancelled()) return std::unexpected(ExtractError::cancelled());
    if (ran->exit_code != 0)
        return std::unexpected(classify_7zip_failure(ran->error_output, password.has_value()));

    // The program's output is audited before anything leaves the staging folder.
    if (auto audit = remove_unsafe_output(context, context.root); !audit) return audit;
    // Counts afresh, now that the audit has removed its entries, so the totals cover only what
    // stays. They replace the values in the context instead of adding to them.
    TreeCounters counters;
    (void)measure_tree(context.root, counters, {});
    context.file_bytes = counters.bytes;
    context.total_bytes = counters.bytes;
    context.entries = counters.entries;
    return {};
}

}  // namespace kzo::extract
