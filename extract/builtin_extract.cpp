/*
 * Feeds archives to libarchive and hands the entries on to the guarded writers; no file is written
 * here directly. A path is opened as a VolumeStream and placed in a StreamSource, whose callbacks
 * supply libarchive with bytes, and entry data comes back out through the EntryReader that
 * data_reader builds. A ZIP gets a separate pass over its directory before libarchive starts,
 * while TAR and single compressed files are read straight through. The archive handle and the
 * reader both point at the StreamSource, so it has to outlive them.
 */
#include "extract/builtin_extract.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>

#include "extract/text_case.hpp"
#include "extract/zip_directory.hpp"
#include "platform/text/text.hpp"

namespace kzo::extract {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEntriesOverlap = "entries overlap";
constexpr std::size_t kReadBuffer = 8192;

// The failure is either a missing volume's number or an I/O error. std::get throws on anything
// else, so a further alternative in VolumeFailure would need its own branch here.
ExtractError from_volume_failure(const VolumeFailure& failure) {
    if (auto* missing = std::get_if<MissingVolumeNumber>(&failure))
        return ExtractError::missing_volume(missing->number);
    return ExtractError::from_io(std::get<platform::IoError>(failure));
}

// libarchive reads through these callbacks so a split set reads like one file; I/O errors are kept here so
// they are told apart from format errors.
struct StreamSource {
    VolumeStream stream;
    std::vector<char> buffer = std::vector<char>(kReadBuffer);
    // Set by source_read and not cleared afterwards, so after one failed read the later errors of
    // this archive are reported as that I/O error.
    std::optional<platform::IoError> io_error;
};

la_ssize_t source_read(struct archive* a, void* data, const void** out) {
    auto* src = static_cast<StreamSource*>(data);
    auto n = src->stream.read(src->buffer.data(), src->buffer.size());
    if (!n) {
        src->io_error = n.error();
        // libarchive expects an errno value, so an error without an OS code is passed as EIO. The
        // text goes through "%s" because a percent sign inside it would otherwise be taken as a
        // format.
        archive_set_error(a, n.error().os_code != 0 ? n.error().os_code : EIO, "%s", n.error().text.c_str());
        return -1;
    }
    *out = src->buffer.data();
    // libarchive reads directly from the buffer, which the next call overwrites. A count of 0
    // tells it that the input has ended.
    return static_cast<la_ssize_t>(*n);
}

// Turns the three seek modes into one absolute position: with 1000 bytes in total, SEEK_END and
// -22 give 978, and SEEK_SET keeps base 0. A negative target is refused before the cast to
// unsigned, which would turn it into a huge position.
la_int64_t source_seek(struct archive*, void* data, la_int64_t offset, int whence) {
    auto* src = static_cast<StreamSource*>(data);
    la_int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<la_int64_t>(src->stream.position());
    if (whence == SEEK_END) base = static_cast<la_int64_t>(src->stream.total_size());
    la_int64_t to = base + offset;
    if (to < 0) return ARCHIVE_FATAL;
    src->stream.seek(static_cast<std::uint64_t>(to));
    return to;
}

// Stops at the end of the stream and returns what was really skipped: at position 900 of 1000, a
// request for 300 returns 100. A position past the end leaves 0 instead of wrapping the
// subtraction, and a negative request counts as 0.
la_int64_t source_skip(struct archive*, void* data, la_int64_t request) {
    auto* src = static_cast<StreamSource*>(data);
    std::uint64_t pos = src->stream.position();
    std::uint64_t left = src->stream.total_size() > pos ? src->stream.total_size() - pos : 0;
    auto step = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(request < 0 ? 0 : request));
    src->stream.seek(pos + step);
    return static_cast<la_int64_t>(step);
}

struct ArchiveFree {
    void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<struct archive, ArchiveFree>;

ExtractResult<VolumeStream> open_plain(const fs::path& path) {
    auto opened = open_volumes({path});
    if (!opened) {
        // A single path is not part of a set, so a volume number would mean nothing to the user;
        // it becomes an ordinary "no such file" error.
        if (std::holds_alternative<MissingVolumeNumber>(opened.error()))
            return std::unexpected(ExtractError::from_io(platform::IoError::from_errno(ENOENT)));
        return std::unexpected(from_volume_failure(opened.error()));
    }
    return std::move(*opened);
}

std::string archive_error_text(struct archive* a) {
    const char* text = archive_error_string(a);
    return text ? lossy_utf8(text) : std::string("unknown error");
}

// libarchive hands names over in the locale's character set, and the program never sets a locale: in "C" a
// flagged UTF-8 name such as Grüße.txt cannot be converted and arrives empty. While an archive is read, its
// thread works in C.UTF-8, where such a name comes through as it is.
class Utf8Names {
  public:
    // If the locale is not available, newlocale returns null and the thread keeps the locale it
    // had; the destructor then has nothing to undo.
    Utf8Names() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
        if (utf8_) before_ = ::uselocale(utf8_);
    }
    // uselocale affects the calling thread alone, so the object must be destroyed on the thread
    // that made it. The old locale is put back first, because freeing one that is still in use is
    // undefined behaviour.
    ~Utf8Names() {
        if (!utf8_) return;
        ::uselocale(before_);
        ::freelocale(utf8_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

  private:
    locale_t utf8_;
    locale_t before_ = nullptr;
};

// The entry's name: its bytes when they are UTF-8, else decoded from code page 437 (ZIP) or made valid; the
// UTF-8 form libarchive keeps when it has no bytes to give.
std::string entry_name(struct archive_entry* entry, bool zip) {
    const char* raw = archive_entry_pathname(entry);
    if (!raw) {
        const char* utf8 = archive_entry_pathname_utf8(entry);
        return utf8 ? std::string(utf8) : std::string();
    }
    std::string_view bytes = raw;
    // UTF-8 is tried first whatever the archive type. In a ZIP, "M", byte 0x81, "ller" is not
    // valid UTF-8, so it is decoded from code page 437 and becomes "Müller".
    if (platform::is_valid_utf8(bytes)) return std::string(bytes);
    return zip ? decode_cp437(bytes) : lossy_utf8(bytes);
}

// Entry data through libarchive, with read errors as "invalid data" unless our own source failed.
EntryReader data_reader(struct archive* a, StreamSource& src) {
    // The lambda keeps the raw handle and a reference to the source, so it must not be called
    // after either is gone. It delivers the data of the entry whose header was read last.
    return [a, &src](char* buffer, std::size_t n) -> platform::IoResult<std::size_t> {
        la_ssize_t got = archive_read_data(a, buffer, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (src.io_error) return std::unexpected(*src.io_error);
        return std::unexpected(
            platform::IoError::make(platform::IoErrorKind::InvalidData, archive_error_text(a)));
    };
}

bool mentions(std::string_view text, std::string_view what) {
    return text.find(what) != std::string_view::npos;
}

// The reader's password wording becomes our two password errors.
std::optional<ExtractError> password_error(std::string_view text, bool have_password) {
    // The same wording means two things: without a password one has to be asked for, with one the
    // given password did not fit.
    if (mentions(text, "Passphrase required") || mentions(text, "passphrase required"))
        return have_password ? ExtractError::wrong_password() : ExtractError::needs_password();
    if (mentions(text, "Incorrect passphrase") || mentions(text, "incorrect passphrase"))
        return ExtractError::wrong_password();
    return std::nullopt;
}

// The I/O error is checked first because source_read also puts its text into libarchive's message,
// and a failing disk would otherwise be reported as a damaged archive. Password wording comes
// next, and the rest counts as damage.
ExtractError zip_reader_error(struct archive* a, const StreamSource& src, bool have_password) {
    if (src.io_error) return ExtractError::from_io(*src.io_error);
    std::string text = archive_error_text(a);
    if (auto p = password_error(text, have_password)) return *p;
    return ExtractError::damaged(text);
}

bool ranges_overlap(VolumeStream& stream, const ZipDirectory& dir) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const auto& e : dir.entries) {
        auto start = zip_data_start(stream, e);
        if (!start) continue;
        // The sizes come from the archive, so the sum is capped at UINT64_MAX; a wrapped end would
        // look smaller than the start and hide an overlap.
        std::uint64_t end = *start > UINT64_MAX - e.compressed_size ? UINT64_MAX : *start + e.compressed_size;
        ranges.emplace_back(*start, end);
    }
    // Once sorted by start, comparing neighbours is enough: if a range reaches into any later one,
    // it also reaches into the next. 100-200 and 150-300 overlap, while 100-200 and 200-300 only
    // touch and pass.
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first < ranges[i - 1].second) return true;
    return false;
}

std::string slashed(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

ExtractResult<> run_zip(StreamSource& src, ExtractContext& context,
                        const std::optional<std::string>& password) {
    bool have_password = password.has_value();
    // Our own look at the directory: overlap check, and which entries use the traditional encryption.
    std::unordered_map<std::string, bool> traditional;
    // The reader turns a backslash into a slash; a skipped entry is named as the archive gives it.
    std::unordered_map<std::string, std::deque<std::string>> own_names;
    // Only an I/O error or an overlap ends the run here. If the directory can't be parsed for
    // another reason, both maps stay empty and libarchive judges the archive.
    if (auto dir = read_zip_directory(src.stream)) {
        if (ranges_overlap(src.stream, *dir))
            return std::unexpected(ExtractError::damaged(std::string(kEntriesOverlap)));
        for (const auto& e : dir->entries) {
            // Bit 0 of the flags marks an encrypted entry; without AES it uses the traditional
            // scheme. The key has slashes only, to match the names as libarchive reports them.
            traditional[slashed(e.name)] = (e.flags & 1) != 0 && !e.aes;
            // A queue, because several entries can share one key: "a\b" and "a/b" both end up
            // under "a/b". Each spelling is then handed out once.
            own_names[slashed(e.name)].push_back(e.name);
        }
    } else if (const auto* io = std::get_if<platform::IoError>(&dir.error())) {
        return std::unexpected(ExtractError::from_io(*io));
    }
    // The directory pass moved the stream's position, and libarchive expects to start at byte 0.
    src.stream.seek(0);

    ArchivePtr a(archive_read_new());
    archive_read_support_format_zip_seekable(a.get());
    if (password) archive_read_add_passphrase(a.get(), password->c_str());
    archive_read_set_read_callback(a.get(), source_read);
    archive_read_set_seek_callback(a.get(), source_seek);
    archive_read_set_skip_callback(a.get(), source_skip);
    archive_read_set_callback_data(a.get(), &src);
    if (archive_read_open1(a.get()) != ARCHIVE_OK)
        return std::unexpected(zip_reader_error(a.get(), src, have_password));
    auto reader = data_reader(a.get(), src);
    while (true) {
        struct archive_entry* entry = nullptr;
        int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) return {};
        // Codes below ARCHIVE_WARN are failures that end the run; an entry that merely came with a
        // warning is still extracted.
        if (r < ARCHIVE_WARN) return std::unexpected(zip_reader_error(a.get(), src, have_password));
        std::string name = entry_name(entry, true);
        const std::string key = slashed(name);
        if (auto own = own_names.find(key); own != own_names.end() && !own->second.empty()) {
            name = std::move(own->second.front());
            own->second.pop_front();
        }
        const char* raw = archive_entry_pathname(entry);
        // Must come after the name was replaced above, since the view may point into it.
        std::string_view raw_name = raw ? std::string_view(raw) : std::string_view(name);
        if (archive_entry_filetype(entry) == AE_IFLNK) {
            skip_entry(context, name, "link");
            continue;
        }
        // A trailing separator makes the entry a folder whatever type libarchive gives it, so this
        // is checked before the type.
        if (!raw_name.empty() && (raw_name.back() == '/' || raw_name.back() == '\\')) {
            if (auto d = extract_dir_entry(context, name); !d) return d;
            continue;
        }
        if (archive_entry_filetype(entry) == AE_IFDIR) {
            if (auto d = extract_dir_entry(context, name); !d) return d;
            continue;
        }
        auto declared = static_cast<std::uint64_t>(archive_entry_size(entry));
        auto written = safe_target_path(context, name, true, declared, reader);
        if (!written) {
            ExtractError error = std::move(written.error());
            // Only damage is looked at again, because a wrong password can surface as bad data.
            // Other errors, such as a failed write, go out unchanged.
            if (error.kind == ExtractErrorKind::Damaged) {
                if (auto p = password_error(error.text, have_password)) return std::unexpected(*p);
                // The traditional scheme checks a password against very few bits, so a wrong one
                // can slip through and yield garbage that fails later; damage in such an entry is
                // therefore reported as a wrong password. In an AES entry it stays damage. An
                // entry missing from our map is judged by libarchive's encryption flag alone.
                auto t = traditional.find(key);
                bool is_traditional =
                    t != traditional.end() ? t->second : archive_entry_is_data_encrypted(entry) != 0;
                if (archive_entry_is_data_encrypted(entry) && is_traditional)
                    return std::unexpected(ExtractError::wrong_password());
            }
            return std::unexpected(std::move(error));
        }
    }
}

// Enables exactly one format: the raw one accepts any bytes, so next to TAR it could take over
// input that is not a valid TAR. A plain Tar gets no filter. Without seek and skip callbacks
// libarchive only reads forward.
ExtractResult<ArchivePtr> open_filtered(StreamSource& src, ArchiveKind kind, bool raw) {
    ArchivePtr a(archive_read_new());
    if (raw)
        archive_read_support_format_raw(a.get());
    else
        archive_read_support_format_tar(a.get());
    if (kind == ArchiveKind::TarGz || kind == ArchiveKind::Gz) archive_read_support_filter_gzip(a.get());
    if (kind == ArchiveKind::TarXz || kind == ArchiveKind::Xz) archive_read_support_filter_xz(a.get());
    archive_read_set_read_callback(a.get(), source_read);
    archive_read_set_callback_data(a.get(), &src);
    if (archive_read_open1(a.get()) != ARCHIVE_OK) {
        if (src.io_error) return std::unexpected(io_to_extract_error(*src.io_error));
        return std::unexpected(ExtractError::damaged(archive_error_text(a.get())));
    }
    return a;
}

}  // namespace

ExtractResult<VolumeStream> open_split_volumes(const fs::path& first_volume) {
    std::string name = first_volume.filename().native();
    // Too short to end in a three-digit number, so it is opened as a single file.
    if (name.size() < 3) return open_plain(first_volume);
    std::string stem = name.substr(0, name.size() - 3);
    fs::path folder = first_volume.parent_path();
    // `last` is the highest volume found. With 001 to 003 present, 004 to 013 may be absent, and
    // the search ends at 014 unless that one exists, in which case it goes on from there.
    std::uint32_t last = 1;
    for (std::uint32_t n = 2; n <= 999; ++n) {
        struct stat st {};
        if (::stat((folder / fmt::format("{}{:03}", stem, n)).c_str(), &st) == 0)
            last = n;
        else if (n > last + 10)
            break;
    }
    // Every number up to `last` is listed, including those not found, so a gap is noticed on
    // opening instead of the volumes around it being joined together.
    std::vector<fs::path> paths;
    paths.push_back(folder / (stem + "001"));
    for (std::uint32_t n = 2; n <= last; ++n) paths.push_back(folder / fmt::format("{}{:03}", stem, n));
    auto opened = open_volumes(paths);
    if (!opened) return std::unexpected(from_volume_failure(opened.error()));
    return std::move(*opened);
}

ExtractResult<> extract_zip_builtin(const fs::path& archive, ExtractContext& context,
                                    const std::optional<std::string>& password) {
    auto volume = volume_names(file_name_text(archive));
    auto stream =
        volume && volume->scheme == VolumeScheme::Split ? open_split_volumes(archive) : open_plain(archive);
    if (!stream) return std::unexpected(stream.error());
    auto src = std::make_unique<StreamSource>();
    src->stream = std::move(*stream);
    // Has to live until run_zip returns, because names are converted while the headers are read.
    const Utf8Names names;
    return run_zip(*src, context, password);
}

ExtractResult<> extract_tar_stream(const fs::path& archive, ArchiveKind kind, ExtractContext& context) {
    auto stream = open_plain(archive);
    if (!stream) return std::unexpected(stream.error());
    auto src = std::make_unique<StreamSource>();
    src->stream = std::move(*stream);
    const Utf8Names names;
    // Declared after the source and the locale, so the handle is freed before both of them.
    auto a = open_filtered(*src, kind, false);
    if (!a) return std::unexpected(a.error());
    auto reader = data_reader(a->get(), *src);
    while (true) {
        struct archive_entry* entry = nullptr;
        int r = archive_read_next_header(a->get(), &entry);
        if (r == ARCHIVE_EOF) return {};
        if (r < ARCHIVE_WARN) {
            if (src->io_error) return std::unexpected(io_to_extract_error(*src->io_error));
            return std::unexpected(ExtractError::damaged(archive_error_text(a->get())));
        }
        std::string name = entry_name(entry, false);
        auto type = archive_entry_filetype(entry);
        auto declared = static_cast<std::uint64_t>(archive_entry_size(entry));
        // A hard link or sparse file can carry the regular-file type, so both are singled out
        // before the type is looked at. Together with symbolic links, devices and the like they go
        // to refuse_special_entry.
        bool special = archive_entry_hardlink(entry) != nullptr || archive_entry_sparse_count(entry) > 0;
        ExtractResult<> done;
        if (!special && type == AE_IFREG) {
            // libarchive gives size 0 when the header has none, so the flag tells the writer
            // whether the declared size means anything.
            done = safe_target_path(context, name, archive_entry_size_is_set(entry) != 0, declared, reader);
        } else if (!special && type == AE_IFDIR) {
            done = extract_dir_entry(context, name);
        } else {
            done = refuse_special_entry(context, name, declared, reader);
        }
        if (!done) return done;
    }
}

// The ending is compared in lower case but cut from the name as it was written: "Notes.TXT.GZ"
// gives "Notes.TXT". A name that is nothing but the ending would become empty, so ".gz" gives
// ".gz.out".
std::string single_file_output_name(std::string_view archive_name) {
    std::string name = lossy_utf8(archive_name);
    std::string lower = lower_text(name);
    for (std::string_view ending : {".gz", ".xz"})
        if (lower.size() > ending.size() && ends_with(lower, ending))
            return name.substr(0, name.size() - ending.size());
    return name + ".out";
}

// The raw format presents the decompressed data as one entry, so a single header is read. The
// output name comes from the archive's own file name, not from the entry, which is why no UTF-8
// locale is set up here.
ExtractResult<> extract_single_file(const fs::path& archive, ArchiveKind kind, ExtractContext& context) {
    auto stream = open_plain(archive);
    if (!stream) return std::unexpected(stream.error());
    auto src = std::make_unique<StreamSource>();
    src->stream = std::move(*stream);
    auto a = open_filtered(*src, kind, true);
    if (!a) return std::unexpected(a.error());
    struct archive_entry* entry = nullptr;
    if (archive_read_next_header(a->get(), &entry) < ARCHIVE_WARN) {
        if (src->io_error) return std::unexpected(io_to_extract_error(*src->io_error));
        return std::unexpected(ExtractError::damaged(archive_error_text(a->get())));
    }
    // The unpacked size is not known beforehand, hence false and 0.
    return safe_target_path(context, single_file_output_name(file_name_text(archive)), false, 0,
                            data_reader(a->get(), *src));
}

}  // namespace kzo::extract
