/*
 * Writes archive entries one at a time below a root folder, or reads an entry to its end without
 * writing when its name or path is refused. An entry is counted, its name checked, the folders
 * above it examined and made, and then its bytes are copied chunk by chunk. The counters in the
 * shared ExtractContext grow over the whole extraction, so one context has to serve all entries of
 * an archive. Refused entries go to its skipped list and are not errors; a returned error reports
 * a limit, a cancel, or a failed read or write.
 */
#include "extract/extract_context.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <limits>
#include <system_error>
#include <vector>

#include "extract/entry_names.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::extract {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSafeTarget = "kzo_extract::safe";
constexpr std::string_view kSkippedLog = "extract: skipped {}: {}";
constexpr std::string_view kBiggerThanItSays = "{name} is bigger than it says";

std::string bigger_than_it_says(std::string_view name) {
    return i18n::format_named(i18n::translate(kBiggerThanItSays), {{"name", name}});
}

constexpr std::size_t kWriteBuffer = 262144;
constexpr std::size_t kDrainBuffer = 65536;
constexpr std::uint64_t kSizeSlack = 1048576;
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// An interrupted read is repeated, invalid data becomes damage with the reader's own text, and
// other failures stay I/O errors. A count of 0 is passed on and still means the end of the entry.
ExtractResult<std::size_t> read_entry_chunk(const EntryReader& reader, char* buffer, std::size_t n) {
    while (true) {
        auto got = reader(buffer, n);
        if (got) return *got;
        if (got.error().kind == platform::IoErrorKind::Interrupted) continue;
        if (got.error().kind == platform::IoErrorKind::InvalidData)
            return std::unexpected(ExtractError::damaged(got.error().text));
        return std::unexpected(ExtractError::from_io(got.error()));
    }
}

// A declared size of 1000 allows 1049576 bytes. Near the top of the range the sum would wrap to a
// tiny ceiling, so it is held at the maximum instead.
std::uint64_t size_ceiling(std::uint64_t declared) {
    return declared > kMax64 - kSizeSlack ? kMax64 : declared + kSizeSlack;
}

// Counts before testing, so with max_entries at 3 the fourth call fails. Callers run it before
// they look at the name, which makes skipped entries use up the limit too.
ExtractResult<> count_entry(ExtractContext& context) {
    context.entries += 1;
    if (context.entries > context.max_entries) return std::unexpected(ExtractError::too_many_entries());
    if (context.cancelled()) return std::unexpected(ExtractError::cancelled());
    return {};
}

ExtractResult<> create_folders(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(ExtractError::from_io(platform::IoError::from_errno(ec.value())));
    return {};
}

// Counts a chunk read from an entry: it fails past the entry's ceiling (what it says it holds, with the
// slack) or past the extraction's byte limit.
ExtractResult<> count_chunk(ExtractContext& context, std::string_view name, std::uint64_t ceiling,
                            std::uint64_t& running, std::size_t n) {
    running += n;
    if (running > ceiling) return std::unexpected(ExtractError::damaged(bigger_than_it_says(name)));
    context.total_bytes += n;
    if (context.total_bytes > context.max_bytes)
        return std::unexpected(
            byte_limit_error(context.total_bytes, context.max_bytes, context.free_space_bound));
    return {};
}

}  // namespace

// With a 1 GiB archive and 50 GiB free, scaled is 200 GiB and room is 50 GiB less 128 MiB, so room
// wins and is marked as bound by free space. A 10 MiB archive scales to 2000 MiB, which the 20 GiB
// floor replaces.
ByteLimit queue_byte_limit(std::uint64_t archive_bytes, std::uint64_t free_bytes) {
    constexpr std::uint64_t kFloor = 21474836480ull;
    constexpr std::uint64_t kSpare = 134217728ull;
    // Tested by division first, because the product could wrap and give a huge archive a tiny
    // limit.
    std::uint64_t scaled = archive_bytes > kMax64 / 200 ? kMax64 : archive_bytes * 200;
    std::uint64_t limit = std::max(scaled, kFloor);
    // Unsigned subtraction would wrap when less than the spare is free. A room of 0 makes
    // count_chunk() fail on the first byte.
    std::uint64_t room = free_bytes > kSpare ? free_bytes - kSpare : 0;
    return room < limit ? ByteLimit{room, true} : ByteLimit{limit, false};
}

ExtractError byte_limit_error(std::uint64_t would_write, std::uint64_t limit, bool free_space_bound) {
    if (free_space_bound) return ExtractError::no_space(platform::IoError::from_errno(ENOSPC).text);
    return ExtractError::too_large(would_write, limit);
}

void skip_entry(ExtractContext& context, std::string_view name, std::string_view reason) {
    context.skipped.push_back({std::string(name), std::string(reason)});
    log::info(kSafeTarget, fmt::format(fmt::runtime(kSkippedLog), name, reason));
}

// The bytes count towards total_bytes but not file_bytes, so a skipped entry can still cross the
// byte limit although nothing of it reaches the disk.
ExtractResult<> drain_entry(ExtractContext& context, std::string_view name, bool check_size,
                            std::uint64_t declared_size, const EntryReader& reader) {
    std::vector<char> buffer(kDrainBuffer);
    std::uint64_t running = 0;
    const std::uint64_t ceiling = check_size ? size_ceiling(declared_size) : kMax64;  // kMax64: unchecked
    while (true) {
        auto n = read_entry_chunk(reader, buffer.data(), buffer.size());
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return {};
        if (auto r = count_chunk(context, name, ceiling, running, *n); !r) return r;
        if (context.cancelled()) return std::unexpected(ExtractError::cancelled());
    }
}

// A refused entry returns the result of draining it, so the caller sees success unless the
// draining fails. After an error the part of the file written so far stays on disk;
// extract_archive() drops the whole staging folder in that case.
ExtractResult<> safe_target_path(ExtractContext& context, std::string_view name, bool check_size,
                                 std::uint64_t declared_size, const EntryReader& reader) {
    if (auto r = count_entry(context); !r) return r;
    auto rel = check_entry_name(name, context.max_depth);
    if (!rel) {
        skip_entry(context, name, rel.error());
        return drain_entry(context, name, check_size, declared_size, reader);
    }
    fs::path target = context.root / *rel;
    // An entry directly below the root has no folder to examine or make. For the others both
    // checks come before create_folders(), which would otherwise follow a link that leads out of
    // the root.
    if (target.has_parent_path() && target.parent_path() != context.root) {
        fs::path parent = target.parent_path();
        if (passes_through_link(context.root, parent)) {
            skip_entry(context, name, kThroughLink);
            return drain_entry(context, name, check_size, declared_size, reader);
        }
        if (file_in_the_way(context.root, parent)) {
            skip_entry(context, name, kFileInTheWay);
            return drain_entry(context, name, check_size, declared_size, reader);
        }
        if (auto r = create_folders(parent); !r) return r;
    }
    // A second entry with the same name gets another path instead of replacing the first.
    if (entry_exists(target)) target = unique_path(target);
    // O_EXCL makes the open fail if something took the path after the test above, and O_NOFOLLOW
    // refuses a link as the last part of the path.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return std::unexpected(ExtractError::from_io(platform::IoError::from_errno(errno)));
    // Closes the descriptor on every return below, the failing ones included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::vector<char> buffer(kWriteBuffer);
    std::uint64_t running = 0;
    const std::uint64_t ceiling = check_size ? size_ceiling(declared_size) : kMax64;  // kMax64: unchecked
    while (true) {
        auto n = read_entry_chunk(reader, buffer.data(), buffer.size());
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return {};
        context.file_bytes += *n;
        // Counting comes before writing, so a chunk that crosses a limit is never written.
        if (auto r = count_chunk(context, name, ceiling, running, *n); !r) return r;
        if (auto w = platform::write_all(fd, std::string_view(buffer.data(), *n)); !w)
            return std::unexpected(w.error().kind == platform::IoErrorKind::StorageFull
                                       ? ExtractError::no_space(w.error().text)
                                       : ExtractError::from_io(w.error()));
        if (context.cancelled()) return std::unexpected(ExtractError::cancelled());
    }
}

ExtractResult<> extract_dir_entry(ExtractContext& context, std::string_view name) {
    if (auto r = count_entry(context); !r) return r;
    auto rel = check_entry_name(name, context.max_depth);
    if (!rel) {
        skip_entry(context, name, rel.error());
        return {};
    }
    fs::path target = context.root / *rel;
    // The target itself is examined here, not just its parent, because it is a folder to be made.
    // One that already exists is no error, so repeated directory entries pass.
    if (passes_through_link(context.root, target)) {
        skip_entry(context, name, kThroughLink);
        return {};
    }
    if (file_in_the_way(context.root, target)) {
        skip_entry(context, name, kFileInTheWay);
        return {};
    }
    return create_folders(target);
}

// The name is not checked because nothing is created under it; it is only recorded. The entry's
// data is still read, with the size check on.
ExtractResult<> refuse_special_entry(ExtractContext& context, std::string_view name,
                                     std::uint64_t declared_size, const EntryReader& reader) {
    if (auto r = count_entry(context); !r) return r;
    skip_entry(context, name, kLinkOrDevice);
    return drain_entry(context, name, true, declared_size, reader);
}

}  // namespace kzo::extract
