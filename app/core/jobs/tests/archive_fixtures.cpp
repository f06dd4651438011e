/*
 * Writes name and content pairs to a real archive through libarchive, one regular file per pair in
 * list order. The two public writers share one routine and differ in the format flag they pass.
 */
#include "app/core/jobs/tests/archive_fixtures.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

namespace kzo::app::fixtures {

namespace {

// Returns void because ASSERT macros leave a function with a plain return; a failed one marks the
// test but does not stop the caller.
void write_with(const std::filesystem::path& path, const ArchiveFiles& files, bool zip) {
    archive* a = archive_write_new();
    if (zip) {
        ASSERT_EQ(archive_write_set_format_zip(a), ARCHIVE_OK);
        ASSERT_EQ(archive_write_set_options(a, "zip:compression=store"), ARCHIVE_OK);
    } else {
        ASSERT_EQ(archive_write_set_format_pax_restricted(a), ARCHIVE_OK);
    }
    ASSERT_EQ(archive_write_add_filter_none(a), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK) << archive_error_string(a);
    for (const auto& [name, data] : files) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size belongs to the header, so it must be set before the header is written.
        archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
        archive_entry_set_mtime(e, 1'700'000'000, 0);
        ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        ASSERT_EQ(archive_write_data(a, data.data(), data.size()), static_cast<la_ssize_t>(data.size()));
        archive_entry_free(e);
    }
    ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
}

}  // namespace

void write_tar(const std::filesystem::path& path, const ArchiveFiles& files) {
    write_with(path, files, false);
}
void write_stored_zip(const std::filesystem::path& path, const ArchiveFiles& files) {
    write_with(path, files, true);
}

}  // namespace kzo::app::fixtures
