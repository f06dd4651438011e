/*
 * Takes one archive from recognition to the moved result by one of two routes. The in-place route
 * hands it to HatchZip; if that declines and leaves the archive as it was, control goes on to the
 * ordinary route. There a staging folder is filled through a single ExtractContext, and its files
 * are moved out only after the whole archive has been extracted. An interrupted in-place run is
 * recognised by a progress file and a run record together.
 */
#include "extract/extract_run.hpp"

#include <fmt/format.h>
#include <system_error>

#include "extract/builtin_extract.hpp"
#include "extract/hatchzip.hpp"
#include "extract/seven_zip.hpp"
#include "extract/supervised.hpp"
#include "extract/text_case.hpp"
#include "extract/volume_set.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::extract {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "kzo_extract";
constexpr std::string_view kForeignProgressLog =
    "extract: {} has a HatchZip progress file KZO didn't write: extracted as usual";
constexpr std::string_view kNotInPlaceLog =
    "extract: {} can't be extracted in place ({}): extracted as usual";
// Searched for in the text of a Damaged error as the sign that HatchZip declined. It has to match
// the program's wording exactly, or extract_archive() returns the error instead of falling back.
constexpr std::string_view kKeepArchiveAdvice = "Run the command again with --keep-archive";

// Gz and Xz are left out, so they are never handed to HatchZip and always go through staging.
bool multi_entry_kind(ArchiveKind kind) {
    return kind == ArchiveKind::Zip || kind == ArchiveKind::SevenZip || kind == ArchiveKind::Rar ||
           kind == ArchiveKind::Tar || kind == ArchiveKind::TarGz || kind == ArchiveKind::TarXz;
}

ExtractResult<> extract_into(const fs::path& archive, ArchiveKind kind, ExtractContext& context,
                             const ExtractOptions& options) {
    switch (kind) {
        case ArchiveKind::Zip:
            // A spanned ZIP's directory is in its last part: 7-Zip joins the parts, the built-in reader
            // does not.
            if (auto span = zip_span_name(file_name_text(archive)); !span || !span->part)
                return extract_zip_builtin(archive, context, options.password);
            [[fallthrough]];
        case ArchiveKind::SevenZip:
        case ArchiveKind::Rar: {
            // Only the error of opening the volumes is used. The test stands before the one for
            // 7-Zip, so a problem with the volumes is reported even when 7-Zip was not found.
            if (auto v = volume_names(file_name_text(archive)); v && v->scheme == VolumeScheme::Split) {
                auto opened = open_split_volumes(archive);
                if (!opened) return std::unexpected(opened.error());
            }
            if (!options.seven_zip) return std::unexpected(ExtractError::needs_seven_zip());
            return extract_with_7zip(*options.seven_zip, archive, context, options.password);
        }
        case ArchiveKind::Gz:
        case ArchiveKind::Xz:
            return extract_single_file(archive, kind, context);
        case ArchiveKind::Tar:
        case ArchiveKind::TarGz:
        case ArchiveKind::TarXz:
            return extract_tar_stream(archive, kind, context);
    }
    return std::unexpected(ExtractError::not_archive());
}

// A spanned ZIP starts from its .z01, whose name is not the archive's.
std::string gathering_name(const fs::path& archive) {
    if (auto span = zip_span_name(file_name_text(archive)); span && span->part) return span->base;
    return archive_base_name(archive);
}

}  // namespace

ExtractResult<MoveOutcome> extract_archive(const fs::path& given, const ExtractOptions& options) {
    auto kind = archive_kind(given);
    if (!kind) return std::unexpected(ExtractError::from_io(kind.error()));
    if (!*kind) return std::unexpected(ExtractError::not_archive());
    fs::path archive = given;

    if (options.hatchzip && options.run_folder && multi_entry_kind(**kind)) {
        std::error_code ec;
        // find_run_record() compares the exact path text, so the path is made absolute before the
        // lookup, and the run that writes the record is given the same form.
        archive = fs::absolute(given, ec);
        if (ec) return std::unexpected(ExtractError::from_io(platform::IoError::from_errno(ec.value())));
        std::optional<fs::path> resume;
        bool run_in_place = false;
        if (has_hatchzip_progress_file(archive)) {
            auto record = find_run_record(*options.run_folder, archive);
            // With a usable record the run is resumed even when options.in_place is false. Without
            // one, or with an empty output path in it, the archive goes through staging.
            if (record && !record->output.empty()) {
                resume = fs::path(record->output);
                run_in_place = true;
            } else {
                log::warn(kTarget,
                          fmt::format(fmt::runtime(kForeignProgressLog), lossy_utf8(archive.native())));
            }
        } else {
            run_in_place = options.in_place;
        }
        if (run_in_place) {
            PathFacts before = path_exists(archive);
            auto done =
                extract_with_hatchzip(*options.hatchzip, archive, *options.run_folder, resume, options);
            if (done) return done;
            const ExtractError& error = done.error();
            PathFacts after = path_exists(archive);
            // Falling back reads the archive again, so it is allowed only if HatchZip left no
            // trace: same size, no progress file, and not a resumed run. A run whose output folder
            // holds entries comes back as Partial, not Damaged, and is returned as it is.
            bool fall_back = error.kind == ExtractErrorKind::Damaged &&
                             error.text.find(kKeepArchiveAdvice) != std::string::npos && !resume &&
                             after.exists && before.exists && after.size == before.size &&
                             !has_hatchzip_progress_file(archive);
            if (!fall_back) return done;
            log::info(kTarget, fmt::format(fmt::runtime(kNotInPlaceLog), lossy_utf8(archive.native()),
                                           error.display()));
        }
    }

    auto staging = make_staging_folder(options.destination);
    if (!staging) return std::unexpected(staging.error());
    ExtractContext context;
    context.root = staging->path();
    // count_chunk() takes a limit of 0 literally, and 0 is the default in ExtractOptions, so the
    // caller has to set one before any data can pass.
    context.max_bytes = options.max_bytes;
    context.free_space_bound = options.free_space_bound;
    context.max_entries = options.max_entries;
    context.max_depth = options.max_depth;
    context.cancel = options.cancel;
    // On failure the staging folder goes with everything in it when `staging` is dropped.
    if (auto r = extract_into(archive, **kind, context, options); !r) return std::unexpected(r.error());
    auto outcome = move_out_of_staging(std::move(*staging), gathering_name(archive), options.folder_mode,
                                       options.on_file);
    if (!outcome) return outcome;
    outcome->skipped = std::move(context.skipped);
    // Counts the data of written entries only; what was read from skipped entries is not in it.
    outcome->bytes = context.file_bytes;
    return outcome;
}

}  // namespace kzo::extract
