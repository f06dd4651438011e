/*
 * Finds the files that together form one multi-volume archive and reads them as a single byte
 * stream. The file name picks the scheme: numbered RAR or split volumes first, then spanned ZIP
 * parts, and a name that fits neither is a set of one. The finder lists the folder, keeps the
 * names of the same set, sorts them by number and refuses gaps. Archive structures then tell
 * whether the last volume is present, and a missing one is reported by number. The stream owns its
 * open descriptors and maps a position in the joined data to a volume.
 */
#include "extract/volume_set.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "extract/text_case.hpp"
#include "extract/zip_records.hpp"
#include "platform/files/folder_list.hpp"

namespace kzo::extract {

namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only; an empty view gives 0. Checking the limit in each round keeps the 64-bit
// value from wrapping however long the input is, so 4294967296 is refused.
std::optional<std::uint32_t> parse_u32(std::string_view digits) {
    std::uint64_t value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::uint64_t le(std::string_view data, std::size_t at, std::size_t width) {
    return zip_le(data, at, width);
}

// Stops at the maximum instead of wrapping, so sizes taken from a header cannot add up to a small
// number.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
    return a > kMax64 - b ? kMax64 : a + b;
}

// The name is matched lower-cased; the base is cut from the name as written by the ending's length. Our
// endings are ASCII, so the cut stays on a character boundary of the original.
struct LowerName {
    std::string original;
    std::string lower;
};

// Returns fewer bytes than asked when the file ends early; that is not an error, and the string's
// size tells how many arrived.
platform::IoResult<std::string> read_at(int fd, std::uint64_t offset, std::size_t size) {
    std::string out(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, out.data() + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return platform::last_os_error();
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

// Closes the descriptor on every way out of the scope. It must not be copied, since both copies
// would close the same descriptor.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads up to `size` bytes at `offset` of the stream, stopping only at its end.
platform::IoResult<std::string> stream_read_at(VolumeStream& stream, std::uint64_t offset, std::size_t size) {
    std::string out(size, '\0');
    std::size_t got = 0;
    stream.seek(offset);
    // One read stops at the end of a volume, so this loop is what joins bytes lying across a
    // boundary.
    while (got < size) {
        auto n = stream.read(out.data() + got, size - got);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        got += *n;
    }
    out.resize(got);
    return out;
}

// Seven bits per byte, lowest group first; a set high bit means another byte follows. The bytes 85
// 01 give 5 + (1 << 7) = 133. `at` moves past the bytes consumed, and ten bytes without a final
// one are refused.
std::optional<std::uint64_t> read_varint(std::string_view data, std::size_t& at) {
    std::uint64_t value = 0;
    for (int k = 0; k < 10; ++k) {
        if (at >= data.size()) return std::nullopt;
        auto byte = static_cast<unsigned char>(data[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * k);
        if ((byte & 0x80) == 0) return value;
    }
    return std::nullopt;
}

std::uint32_t crc_of(std::string_view data) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Whether the tail of the last RAR volume says the set ends there.
bool rar_tail_closes(std::string_view tail) {
    if (tail.size() >= 8) {
        // RAR 5 layout: a 4-byte CRC-32, then the size as a varint, then the header. `pos` is
        // tried as the start of the size field, moving backwards from the end. A match must reach
        // exactly to the end of the tail and have the right CRC. For the ending 03 05 04 00, the
        // size takes 1 byte and announces 3 more, which fills the last 4 bytes.
        for (std::size_t pos = tail.size() - 4; pos >= 4; --pos) {
            std::size_t at = pos;
            auto size = read_varint(tail, at);
            if (size && *size != 0 && at - pos + *size == tail.size() - pos &&
                crc_of(tail.substr(pos)) == static_cast<std::uint32_t>(le(tail, pos - 4, 4))) {
                auto type = read_varint(tail, at);
                // Type 5 is the end-of-archive block. Any other block ends this search, and the
                // older layout is tried next.
                if (!type || *type != 5) break;
                auto flags = read_varint(tail, at);
                if (!flags) break;
                // Bit 0 announces an extra area whose size comes first; it has to be consumed so
                // that the next varint is the end flags.
                if (*flags & 1) {
                    if (!read_varint(tail, at)) break;
                }
                auto end_flags = read_varint(tail, at);
                if (!end_flags) break;
                // Bit 0 of the end flags means that another volume follows.
                return (*end_flags & 1) == 0;
            }
            if (pos == 4) break;
        }
    }
    if (tail.size() >= 7) {
        // Older RAR layout: a 2-byte CRC, the type byte 0x7B, 2 bytes of flags and 2 of size, so
        // `t` is the type byte and the block starts 2 bytes earlier. The stored CRC is the low
        // half of a CRC-32 that begins at the type byte. In 7B 00 40 07 00 the flags are 0x4000
        // and the size is 7; bit 0 is clear, so the set ends here.
        for (std::size_t t = tail.size() - 5; t >= 2; --t) {
            if (static_cast<unsigned char>(tail[t]) == 0x7B) {
                std::uint64_t header_size = le(tail, t + 3, 2);
                std::size_t start = t - 2;
                if (header_size >= 7 && start + header_size == tail.size() &&
                    (crc_of(tail.substr(t)) & 0xFFFF) == le(tail, start, 2)) {
                    return (le(tail, t + 1, 2) & 0x0001) == 0;
                }
            }
            if (t == 2) break;
        }
    }
    // Without a recognised end block the set counts as complete.
    return true;
}

VolumeResult<bool> split_set_closes(const std::vector<std::filesystem::path>& members) {
    auto stream = open_volumes(members);
    if (!stream) {
        // A volume that vanished after the folder was listed makes the set incomplete rather than
        // failing the call.
        if (std::holds_alternative<MissingVolumeNumber>(stream.error())) return false;
        return std::unexpected(stream.error());
    }
    auto head = stream_read_at(*stream, 0, 32);
    if (!head) return std::unexpected(VolumeFailure{head.error()});
    std::string_view h = *head;
    std::uint64_t total = stream->total_size();
    if (h.size() >= 6 && h.substr(0, 6) == std::string_view("\x37\x7A\xBC\xAF\x27\x1C", 6)) {
        if (h.size() < 32) return false;
        // The 7z start header is 32 bytes long and gives the offset, counted from its end, and the
        // size of the closing header. With offset 1000 and size 50 the volumes must hold at least
        // 1082 bytes together.
        std::uint64_t end = add_sat(add_sat(32, le(h, 12, 8)), le(h, 20, 8));
        return total >= end;
    }
    if (h.size() >= 4 && (h.substr(0, 4) == std::string_view("PK\x03\x04", 4) ||
                          h.substr(0, 4) == std::string_view("PK\x05\x06", 4) ||
                          h.substr(0, 4) == std::string_view("PK\x07\x08", 4) || h.substr(0, 4) == "PK00")) {
        // A ZIP end record takes 22 bytes even with an empty comment. It sits at the end of the
        // archive, so a set lacking its last volume has none to find.
        if (total < 22) return false;
        std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(total, kEndRecordSpan));
        auto tail = stream_read_at(*stream, total - span, span);
        if (!tail) return std::unexpected(VolumeFailure{tail.error()});
        return find_end_record(*tail, total).has_value();
    }
    // Other content offers no end to check here and passes as complete.
    return true;
}

}  // namespace

std::string_view volume_scheme_name(VolumeScheme scheme) {
    switch (scheme) {
        case VolumeScheme::RarPart:
            return "RarPart";
        case VolumeScheme::RarOld:
            return "RarOld";
        case VolumeScheme::Split:
            return "Split";
    }
    return {};
}

// Examples: "Film.part2.rar" is volume 2 in RarPart, "Film.rar" is 1 and "Film.r00" is 2 in
// RarOld, "Film.7z.001" is 1 in Split. Each has the base "Film".
std::optional<VolumeName> volume_names(std::string_view file_name) {
    std::string original = lossy_utf8(file_name);
    std::string lower = lower_text(original);
    // Lower-casing may change byte lengths outside ASCII; the endings are ASCII and sit at the end of both.
    auto base_of = [&](std::size_t lower_cut) {
        // The cut is carried over as a length from the end, because positions from the start may
        // differ between the two strings. For "Film.r00" the cut is 4 of 8, so the last 4 bytes
        // go.
        std::size_t tail = lower.size() - lower_cut;
        return tail <= original.size() ? original.substr(0, original.size() - tail) : std::string{};
    };
    if (lower.size() >= 4 && ends_with(lower, ".rar")) {
        std::string_view stem = std::string_view(lower).substr(0, lower.size() - 4);
        auto part = stem.rfind(".part");
        // "Film.part.rar" has no digits here and falls through to the old scheme with the base
        // "Film.part".
        if (part != std::string_view::npos && all_digits(stem.substr(part + 5))) {
            auto number = parse_u32(stem.substr(part + 5));
            if (!number) return std::nullopt;
            return VolumeName{base_of(part), *number, VolumeScheme::RarPart};
        }
        return VolumeName{base_of(lower.size() - 4), 1, VolumeScheme::RarOld};
    }
    auto r = lower.rfind(".r");
    // Exactly two digits are accepted, so the number always parses. The 2 is added because the
    // .rar file is volume 1 and .r00 follows it.
    if (r != std::string::npos && lower.size() - r == 4 && all_digits(std::string_view(lower).substr(r + 2)))
        return VolumeName{base_of(r), *parse_u32(std::string_view(lower).substr(r + 2)) + 2,
                          VolumeScheme::RarOld};
    for (std::string_view ending : {std::string_view(".7z."), std::string_view(".zip.")}) {
        auto at = lower.rfind(ending);
        // Exactly three digits must end the name, so this number always parses too.
        if (at != std::string::npos && lower.size() - at - ending.size() == 3 &&
            all_digits(std::string_view(lower).substr(at + ending.size())))
            return VolumeName{base_of(at), *parse_u32(std::string_view(lower).substr(at + ending.size())),
                              VolumeScheme::Split};
    }
    return std::nullopt;
}

std::string volume_set_key(std::string_view file_name, const VolumeName& name) {
    // Only the three digits are cut, so the key keeps the archive type: "Film.7z.001" gives
    // "film.7z." and cannot mix with "film.zip.".
    if (name.scheme == VolumeScheme::Split) {
        std::string lower = lower_text(file_name);
        return lower.substr(0, lower.size() >= 3 ? lower.size() - 3 : 0);
    }
    return lower_text(name.base);
}

// The .zip file is the final part and carries no number. Numbered parts need a non-empty base, at
// least two digits and a value from 1 up, so "a.z1" and "a.z00" are refused.
std::optional<ZipSpanName> zip_span_name(std::string_view file_name) {
    std::string original = lossy_utf8(file_name);
    std::string lower = lower_text(original);
    auto base_of = [&](std::size_t lower_cut) {
        std::size_t tail = lower.size() - lower_cut;
        return tail <= original.size() ? original.substr(0, original.size() - tail) : std::string{};
    };
    if (lower.size() > 4 && ends_with(lower, ".zip"))
        return ZipSpanName{base_of(lower.size() - 4), std::nullopt};
    auto z = lower.rfind(".z");
    if (z == std::string::npos || z == 0) return std::nullopt;
    std::string_view digits = std::string_view(lower).substr(z + 2);
    if (digits.size() < 2 || !all_digits(digits)) return std::nullopt;
    auto number = parse_u32(digits);
    if (!number || *number < 1) return std::nullopt;
    return ZipSpanName{base_of(z), *number};
}

// The scheme prefix keeps equal bases of different schemes apart, while "Film.rar" and "film.R00"
// both give "RarOld/film". The folder is not part of the id.
std::optional<std::string> volume_set_id(std::string_view file_name) {
    if (auto v = volume_names(file_name))
        return std::string(volume_scheme_name(v->scheme)) + "/" + volume_set_key(file_name, *v);
    if (auto z = zip_span_name(file_name)) return "ZipSpan/" + lower_text(z->base);
    return std::nullopt;
}

platform::IoResult<std::vector<FolderFile>> list_folder_files(const std::filesystem::path& folder) {
    // A bare file name has an empty parent, which stands for the current folder. The paths below
    // are still joined to the empty folder and so stay bare.
    auto entries = platform::list_folder(folder.empty() ? std::filesystem::path(".") : folder);
    if (!entries) return std::unexpected(entries.error());
    std::vector<FolderFile> out;
    for (const auto& entry : *entries) {
        if (entry.kind == platform::EntryKind::Folder || entry.kind == platform::EntryKind::Link) continue;
        // The decoded text serves for matching only; the path keeps the name as listed, so files
        // with invalid UTF-8 can still be opened.
        out.push_back({lossy_utf8(entry.name), folder / entry.name});
    }
    return out;
}

platform::IoResult<std::uint32_t> zip_disk_count(const std::filesystem::path& path) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    // A file that cannot be opened, is too short or has no end record counts as a single disk;
    // failures of fstat and of reading are passed on.
    if (f.fd < 0) return 1u;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return platform::last_os_error();
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (size < 22) return 1u;
    std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndRecordSpan));
    auto tail = read_at(f.fd, size - span, span);
    if (!tail) return std::unexpected(tail.error());
    auto found = find_end_record(*tail, size - span + tail->size());
    if (!found) return 1u;
    auto disk = static_cast<std::uint32_t>(read_end_record(*tail, found->offset).this_disk);
    // The 16-bit field is saturated, so the value comes from the ZIP64 locator just before the end
    // record. That is already a total and needs no 1 added.
    if (found->zip64_locator && disk == 0xFFFF)
        return static_cast<std::uint32_t>(
            read_zip64_locator(*tail, found->offset - kZip64LocatorBytes).disks);
    // Disks are numbered from 0, so a final part that says 2 belongs to a set of 3.
    return disk + 1;
}

namespace {

using Failure = std::unexpected<VolumeFailure>;

struct Member {
    std::uint32_t number;
    std::filesystem::path path;
};

// Names such as "a.part1.rar" and "a.part01.rar" share a number. The stable sort makes the one
// listed first survive.
void sort_unique(std::vector<Member>& members) {
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.number < b.number; });
    members.erase(std::unique(members.begin(), members.end(),
                              [](const Member& a, const Member& b) { return a.number == b.number; }),
                  members.end());
}

// Needs sorted members without duplicates. The numbers 1, 2, 4 give 3, and a set that does not
// start at 1 gives 1. Volumes missing after the last member are not seen here.
std::optional<std::uint32_t> first_gap(const std::vector<Member>& members) {
    for (std::size_t p = 0; p < members.size(); ++p)
        if (members[p].number != p + 1) return static_cast<std::uint32_t>(p + 1);
    return std::nullopt;
}

std::vector<std::filesystem::path> paths_of(const std::vector<Member>& members) {
    std::vector<std::filesystem::path> paths;
    for (const auto& m : members) paths.push_back(m.path);
    return paths;
}

// Whether the end of the last RAR volume says the set ends with it.
VolumeResult<bool> last_rar_volume_closes(const std::filesystem::path& last) {
    Fd f{::open(last.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) return Failure(platform::IoError::from_errno(errno));
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return Failure(platform::IoError::from_errno(errno));
    auto size = static_cast<std::uint64_t>(st.st_size);
    // Only the last 64 bytes are searched, so an end block has to fit in them.
    std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(size, 64));
    auto tail = read_at(f.fd, size - span, span);
    if (!tail) return Failure(tail.error());
    return rar_tail_closes(*tail);
}

// The numbered RAR or split set the file belongs to, numbered from 1 without gaps up to a closing volume.
VolumeResult<VolumeSet> find_numbered_set(const std::string& name, const std::filesystem::path& folder,
                                          const VolumeName& own) {
    std::string key = volume_set_key(name, own);
    auto files = list_folder_files(folder);
    if (!files) return Failure(files.error());
    std::vector<Member> members;
    for (const auto& file : *files) {
        auto v = volume_names(file.name);
        if (v && v->scheme == own.scheme && volume_set_key(file.name, *v) == key)
            members.push_back({v->number, file.path});
    }
    // Possible even though the name came from the caller, since the listing leaves out links and
    // the file may not exist.
    if (members.empty()) return Failure(MissingVolumeNumber{own.number});
    sort_unique(members);
    // Gaps are refused before the closing check, which relies on the last path being the highest
    // volume and on the joined bytes being continuous.
    if (auto gap = first_gap(members)) return Failure(MissingVolumeNumber{*gap});
    std::vector<std::filesystem::path> paths = paths_of(members);
    auto closes =
        own.scheme == VolumeScheme::Split ? split_set_closes(paths) : last_rar_volume_closes(paths.back());
    if (!closes) return Failure(closes.error());
    // If volumes 1 to 3 exist and the third does not close the set, volume 4 is reported.
    if (!*closes) return Failure(MissingVolumeNumber{static_cast<std::uint32_t>(members.size() + 1)});
    return VolumeSet{paths.front(), paths};
}

// The spanned ZIP set (name.z01, name.z02, ..., name.zip) the file belongs to, as many parts as the final
// part's disk count says; a plain ZIP is a set of one.
VolumeResult<VolumeSet> find_zip_span_set(const std::filesystem::path& path,
                                          const std::filesystem::path& folder, const ZipSpanName& span) {
    auto single = VolumeSet{path, {path}};
    // A .zip name is usually a plain archive, and its own disk count settles that without listing
    // the folder.
    if (!span.part) {
        auto count = zip_disk_count(path);
        if (!count) return Failure(count.error());
        if (*count <= 1) return single;
    }
    auto files = list_folder_files(folder);
    if (!files) return Failure(files.error());
    std::string base = lower_text(span.base);
    std::vector<Member> members;
    std::optional<std::filesystem::path> final_part;
    for (const auto& file : *files) {
        auto z = zip_span_name(file.name);
        if (!z || lower_text(z->base) != base) continue;
        if (z->part)
            members.push_back({*z->part, file.path});
        else
            final_part = file.path;
    }
    // Number 0 stands for the final .zip part, since the numbered parts start at 1.
    if (!final_part) return Failure(MissingVolumeNumber{0});
    auto disks = zip_disk_count(*final_part);
    if (!disks) return Failure(disks.error());
    // The .zip found is a complete archive of its own, so a numbered part beside it still lacks
    // its final part.
    if (*disks <= 1) {
        if (!span.part) return single;
        return Failure(MissingVolumeNumber{0});
    }
    sort_unique(members);
    // The final part is the last disk, so with 3 disks only .z01 and .z02 belong; a stray .z03 is
    // dropped.
    std::erase_if(members, [&](const Member& m) { return m.number >= *disks; });
    if (auto gap = first_gap(members)) return Failure(MissingVolumeNumber{*gap});
    // Catches parts missing at the end: with 4 disks and only .z01 and .z02 present, part 3 is
    // reported.
    if (members.size() < *disks - 1)
        return Failure(MissingVolumeNumber{static_cast<std::uint32_t>(members.size() + 1)});
    std::vector<std::filesystem::path> paths = paths_of(members);
    // The .zip part holds the end of the archive and must come last in the joined stream.
    paths.push_back(*final_part);
    return VolumeSet{paths.front(), paths};
}

}  // namespace

VolumeResult<VolumeSet> find_volume_set(const std::filesystem::path& path) {
    std::string name = file_name_text(path);
    if (auto own = volume_names(name)) return find_numbered_set(name, path.parent_path(), *own);
    if (auto span = zip_span_name(name)) return find_zip_span_set(path, path.parent_path(), *span);
    // The path is returned as it is, without checking that the file exists.
    return VolumeSet{path, {path}};
}

VolumeStream::VolumeStream(VolumeStream&& other) noexcept
    : volumes_(std::move(other.volumes_)), total_(other.total_), position_(other.position_) {
    // The source must be left without descriptors, or its destructor would close those now owned
    // here.
    other.volumes_.clear();
}

VolumeStream& VolumeStream::operator=(VolumeStream&& other) noexcept {
    // On self-assignment close_all would close and forget the volumes about to be kept.
    if (this != &other) {
        close_all();
        volumes_ = std::move(other.volumes_);
        other.volumes_.clear();
        total_ = other.total_;
        position_ = other.position_;
    }
    return *this;
}

VolumeStream::~VolumeStream() {
    close_all();
}

void VolumeStream::close_all() {
    for (auto& v : volumes_)
        if (v.fd >= 0) ::close(v.fd);
    volumes_.clear();
}

// Serves at most one volume per call, so a short count does not mean the end. With volumes of 100
// and 50 bytes, a read of 30 at position 90 returns 10, and the next read starts at byte 0 of the
// second volume. Empty volumes are passed over, and an error leaves the position unchanged.
platform::IoResult<std::size_t> VolumeStream::read(void* buffer, std::size_t size) {
    if (position_ >= total_ || size == 0) return std::size_t{0};
    std::uint64_t start = 0;
    for (auto& v : volumes_) {
        if (position_ < start + v.size) {
            std::uint64_t inside = position_ - start;
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, v.size - inside));
            while (true) {
                ssize_t n = ::pread(v.fd, buffer, want, static_cast<off_t>(inside));
                if (n < 0) {
                    if (errno == EINTR) continue;
                    return platform::last_os_error();
                }
                position_ += static_cast<std::uint64_t>(n);
                return static_cast<std::size_t>(n);
            }
        }
        start += v.size;
    }
    return std::size_t{0};
}

// Volumes are joined in the order given, and a missing file is reported by its place in that list,
// counted from 1. On an early return the stream's destructor closes the volumes already opened.
VolumeResult<VolumeStream> open_volumes(const std::vector<std::filesystem::path>& paths) {
    VolumeStream stream;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                return std::unexpected(VolumeFailure{MissingVolumeNumber{static_cast<std::uint32_t>(i + 1)}});
            return std::unexpected(VolumeFailure{platform::IoError::from_errno(errno)});
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            // The error code is saved first because close may overwrite errno. This descriptor is
            // not in the stream yet, so it is closed by hand.
            int code = errno;
            ::close(fd);
            return std::unexpected(VolumeFailure{platform::IoError::from_errno(code)});
        }
        // From here the stream owns the descriptor. The size is fixed now, and later reads use it
        // to find volume boundaries.
        stream.volumes_.push_back({fd, static_cast<std::uint64_t>(st.st_size)});
        stream.total_ += static_cast<std::uint64_t>(st.st_size);
    }
    return stream;
}

}  // namespace kzo::extract
