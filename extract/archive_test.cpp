/*
 * Tests archives for damage along two routes and turns the outcome into reports and messages. The
 * built-in route reads a ZIP's directory, checks the data of its unencrypted entries against their
 * CRCs, and gathers findings in one report that is later turned into a result, an error or byte
 * ranges to repair. The other route runs 7-Zip's test command and classifies its exit code and
 * error text. Both share a cancel flag and a progress cell that counts in thousandths. Overlap and
 * encryption checks reopen the archive and need just its directory and entry positions, not the
 * entry data.
 */
#include "extract/archive_test.hpp"

#include <zlib.h>

#include <fmt/format.h>
#include <algorithm>

#include "extract/builtin_extract.hpp"
#include "extract/supervised.hpp"
#include "extract/text_case.hpp"
#include "extract/volume_set.hpp"
#include "extract/zip_directory.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::extract {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCheck = "kzo_extract::check";
constexpr std::string_view kRunLog = "archive test: {} t {}";
constexpr std::string_view kEndedWith = "7-Zip ended with {code}: {output}";
constexpr std::string_view kEntriesOverlap = "entries overlap";
// Lower limit for the decompression budget, 20 GiB. An archive below roughly 107 MB gets this
// amount, since 200 times its size would be less.
constexpr std::uint64_t kBudgetFloor = 21474836480ull;
constexpr std::size_t kChunk = 65536;

bool holds(std::string_view text, std::string_view what) {
    return text.find(what) != std::string_view::npos;
}

// The pieces are views into the text, so the text must outlive them. A trailing newline yields one
// more empty piece ("a\n" gives "a" and ""), and empty text yields one empty piece, so callers
// have to cope with blank lines.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// Joins the first four non-blank lines with " | ", which keeps a long error output short enough
// for a one-line message.
std::string first_error_lines(std::string_view text) {
    std::string out;
    int taken = 0;
    for (auto line : lines_of(text)) {
        auto trimmed = platform::trim_unicode_space(line);
        if (trimmed.empty()) continue;
        if (taken++) out += " | ";
        out += trimmed;
        if (taken == 4) break;
    }
    return out;
}

ExtractResult<VolumeStream> open_archive_stream(const fs::path& archive, bool split) {
    if (split) return open_split_volumes(archive);
    auto opened = open_volumes({archive});
    if (!opened) {
        // A missing volume is reported as an ordinary "no such file" error, so callers have one
        // I/O error form to handle for an unsplit archive.
        if (std::holds_alternative<MissingVolumeNumber>(opened.error()))
            return std::unexpected(ExtractError::from_io(platform::IoError::from_errno(ENOENT)));
        return std::unexpected(ExtractError::from_io(std::get<platform::IoError>(opened.error())));
    }
    return std::move(*opened);
}

// These are findings about an entry, not failures of the test. Cancellation and an exceeded budget
// travel as errors instead and end the whole test.
enum class EntryCheck { Good, Damaged, Unsupported };

// Inflates (or copies) one entry's data, checking its CRC; counts decompressed bytes against the budget.
ExtractResult<EntryCheck> check_entry(VolumeStream& stream, const ZipEntry& entry,
                                      std::uint64_t& decompressed, std::uint64_t budget, CancelFlag cancel) {
    // In ZIP, method 0 is stored data and 8 is deflate. Any other method says nothing about
    // damage, so it gets its own result.
    if (entry.method != 0 && entry.method != 8) return EntryCheck::Unsupported;
    auto start = zip_data_start(stream, entry);
    if (!start) return EntryCheck::Damaged;
    z_stream z{};
    // Negative window bits select raw deflate, because ZIP entries carry no zlib header or
    // trailer.
    if (entry.method == 8 && inflateInit2(&z, -15) != Z_OK) return EntryCheck::Damaged;
    // Releases the inflate state on each of the many early returns below. Stored entries never
    // initialise that state, so the flag keeps inflateEnd away from them.
    struct End {
        z_stream* z;
        bool on;
        ~End() {
            if (on) inflateEnd(z);
        }
    } end{&z, entry.method == 8};
    std::vector<char> in(kChunk), out(kChunk);
    std::uint64_t left = entry.compressed_size;
    std::uint64_t at = *start;
    uLong crc = crc32(0, nullptr, 0);
    // Stored data has no end marker, so it counts as finished from the start. Deflate data must
    // reach Z_STREAM_END, which means a deflate entry with a compressed size of zero ends up as
    // damaged.
    bool finished = entry.method == 0;
    // The counter belongs to the caller and runs across all entries, so many small entries can
    // exhaust the budget just as one huge entry can. It is checked after each chunk, before more
    // data is produced.
    auto count = [&](std::size_t n) -> ExtractResult<> {
        decompressed += n;
        if (decompressed > budget) return std::unexpected(ExtractError::too_large(decompressed, budget));
        return {};
    };
    while (left > 0) {
        // Relaxed order is enough because the flag carries no other data with it. A null flag
        // means the test cannot be cancelled.
        if (cancel && cancel->load(std::memory_order_relaxed))
            return std::unexpected(ExtractError::cancelled());
        stream.seek(at);
        auto n = stream.read(in.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk)));
        // A failed read and an early end of the file both count as damage to this entry, so the
        // test goes on with the next one.
        if (!n || *n == 0) return EntryCheck::Damaged;
        at += *n;
        left -= *n;
        if (entry.method == 0) {
            if (auto c = count(*n); !c) return std::unexpected(c.error());
            crc = crc32(crc, reinterpret_cast<const Bytef*>(in.data()), static_cast<uInt>(*n));
            continue;
        }
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(*n);
        // Each pass offers a fresh output buffer, since one input chunk can expand to far more
        // than 64 KiB. Once the end marker is seen, remaining compressed bytes are still read but
        // no longer decoded, so a file that breaks off there is still noticed.
        while (z.avail_in > 0 && !finished) {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            int r = inflate(&z, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END) return EntryCheck::Damaged;
            std::size_t produced = out.size() - z.avail_out;
            if (auto c = count(produced); !c) return std::unexpected(c.error());
            crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(produced));
            if (r == Z_STREAM_END) finished = true;
        }
    }
    if (!finished || static_cast<std::uint32_t>(crc) != entry.crc32) return EntryCheck::Damaged;
    return EntryCheck::Good;
}

}  // namespace

SevenZipVerdict classify_7zip_test(int exit_code, std::string_view error_output) {
    SevenZipVerdict verdict;
    // 7-Zip uses 1 for warnings, and it is handled like success: the kind stays at its default and
    // the error text is not examined.
    if (exit_code == 0 || exit_code == 1) {
        verdict.exit_code = exit_code;
        return verdict;
    }
    std::string lower = lower_text(error_output);
    // Code 2 is 7-Zip's general fatal error, so its text has to be read to tell damage from a
    // password or method problem. Other codes are failures of the run and say nothing about the
    // archive's state.
    if (exit_code != 2) {
        verdict.kind = SevenZipVerdictKind::Failed;
        verdict.exit_code = exit_code;
        verdict.message = first_error_lines(error_output);
        return verdict;
    }
    // Checked on the whole text before any line, because an absent volume can also cause the
    // damage messages that would otherwise decide the verdict.
    if (holds(lower, "missing volume")) {
        verdict.kind = SevenZipVerdictKind::MissingVolume;
        return verdict;
    }
    bool cut_short = holds(lower, "unexpected end");
    bool password = false, unsupported = false, damage = false;
    std::vector<std::string> names;
    static constexpr std::string_view kPrefixes[] = {
        "CRC Failed : ", "Data Error : ", "Unexpected end of data : ", "Headers Error : ",
        "There are some data after the end of the payload data : "};
    for (auto raw : lines_of(error_output)) {
        std::string_view line = platform::trim_unicode_space(raw);
        std::string low = lower_text(line);
        // A password problem is checked before the damaged names, so a line that holds a name is not
        // taken as damage when it speaks of encryption.
        if (holds(low, "wrong password") || holds(low, "encrypted")) {
            password = true;
            continue;
        }
        if (holds(low, "unsupported method") || holds(low, "unsupported feature")) {
            unsupported = true;
            continue;
        }
        bool named = false;
        // Prefixes are matched in their original case and the name is cut from the unlowered line.
        // For example, "ERROR: CRC Failed : docs\a.txt" yields the name "docs/a.txt", with slashes
        // as in ZIP entry names.
        if (line.starts_with("ERROR: ")) {
            std::string_view rest = line.substr(7);
            for (auto prefix : kPrefixes) {
                if (rest.starts_with(prefix)) {
                    std::string name(rest.substr(prefix.size()));
                    std::replace(name.begin(), name.end(), '\\', '/');
                    names.push_back(std::move(name));
                    named = true;
                    break;
                }
            }
        }
        // A line that gave a name is already evidence of damage. Only lines without one go on to
        // the looser word search, which can show damage but not where it is.
        if (named) continue;
        for (std::string_view word :
             {"headers error", "unexpected end", "cannot open", "is not archive", "data error", "crc failed"})
            if (holds(low, word)) damage = true;
    }
    // Removes neighbouring repeats only, which keeps the names in the order they were reported.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (!names.empty() || damage) {
        // Damage words without a named entry may just be the effect of a missing password, so the
        // password wins here. A named damaged entry outranks it.
        if (names.empty() && password) {
            verdict.kind = SevenZipVerdictKind::NeedsPassword;
            return verdict;
        }
        verdict.kind = SevenZipVerdictKind::Damaged;
    } else if (password) {
        verdict.kind = SevenZipVerdictKind::NeedsPassword;
        return verdict;
    } else if (unsupported) {
        verdict.kind = SevenZipVerdictKind::Failed;
        verdict.exit_code = exit_code;
    } else {
        // Code 2 with no recognised wording is still treated as damage, with the message as the
        // only detail.
        verdict.kind = SevenZipVerdictKind::Damaged;
    }
    verdict.message = first_error_lines(error_output);
    if (verdict.kind == SevenZipVerdictKind::Damaged) {
        verdict.names = std::move(names);
        verdict.cut_short = cut_short;
    }
    return verdict;
}

namespace {

std::string seven_zip_failure_in(const SevenZipVerdict& verdict, std::string_view frame) {
    // For code 2 the collected error lines already explain the problem, so the frame with the exit
    // code is left out.
    if (verdict.exit_code == 2) return verdict.message;
    // The status is written in its optional form, "Some(7)".
    return i18n::format_named(
        frame, {{"code", "Some(" + std::to_string(verdict.exit_code) + ")"}, {"output", verdict.message}});
}

}  // namespace

std::string seven_zip_failure_text(const SevenZipVerdict& verdict) {
    return seven_zip_failure_in(verdict, i18n::translate(kEndedWith));
}

// Uses the untranslated frame, so log lines read the same whatever the interface language.
std::string seven_zip_failure_log_text(const SevenZipVerdict& verdict) {
    return seven_zip_failure_in(verdict, kEndedWith);
}

ExtractResult<SevenZipVerdict> parse_7zip_output(const fs::path& program, const fs::path& archive,
                                                 CancelFlag cancel, ProgressCell progress) {
    // The process runs in the archive's folder, where a path relative to the current folder would
    // point somewhere else.
    fs::path archive_abs = absolute_or_same(archive);
    SupervisedCommand command;
    command.program = program;
    // Normal output is switched off, errors go to stderr and progress goes to stdout, so the
    // progress reader and the classifier each get their own stream. The "--" keeps an archive name
    // that begins with a dash from being read as a switch.
    command.args = {"t", "-y", "-bso0", "-bse2", "-bsp1", "-p", "--", archive_abs.string()};
    command.working_folder = archive_abs.parent_path().empty() ? fs::path(".") : archive_abs.parent_path();
    log::info(kCheck, fmt::format(fmt::runtime(kRunLog), lossy_utf8(program.native()),
                                  lossy_utf8(archive_abs.native())));
    // Shared ownership lets every copy of the handler work on the same text, so a percentage split
    // between two chunks can still be put together.
    auto buffer = std::make_shared<std::string>();
    OutputHandler on_output = [buffer, progress](std::string_view chunk) {
        read_progress_percent(chunk, *buffer, progress);
    };
    auto ran = run_supervised(std::move(command), std::nullopt, on_output, cancel, {});
    // An error here means the run itself did not complete. A nonzero exit code is a normal result
    // and goes to the classifier.
    if (!ran) return std::unexpected(ran.error());
    return classify_7zip_test(ran->exit_code, ran->error_output);
}

ExtractResult<ZipTestReport> test_archive(const fs::path& archive, CancelFlag cancel, ProgressCell progress) {
    auto volume = volume_names(file_name_text(archive));
    auto stream = open_archive_stream(archive, volume && volume->scheme == VolumeScheme::Split);
    if (!stream) return std::unexpected(stream.error());
    std::uint64_t size = stream->total_size();
    // The division guards the multiplication against overflow. A 1 GiB archive may unpack to 200
    // GiB, while a 1 MiB archive gets the 20 GiB floor.
    std::uint64_t budget = size > UINT64_MAX / 200 ? UINT64_MAX : std::max(size * 200, kBudgetFloor);
    ZipTestReport report;
    auto dir = read_zip_directory(*stream);
    if (!dir) {
        const auto* io = std::get_if<platform::IoError>(&dir.error());
        // A real I/O error ends the test, whereas a directory that is cut off or malformed is a
        // finding: the whole file is reported as one damaged range without an entry name.
        if (io && io->kind != platform::IoErrorKind::UnexpectedEof)
            return std::unexpected(ExtractError::from_io(*io));
        report.damaged.push_back({"", 0, size});
        return report;
    }
    // Each entry's window runs from its local header to the next one in offset order.
    std::vector<std::pair<std::uint64_t, std::size_t>> by_offset;
    for (std::size_t i = 0; i < dir->entries.size(); ++i)
        by_offset.emplace_back(dir->entries[i].header_offset, i);
    std::sort(by_offset.begin(), by_offset.end());
    report.layout_ok = dir->directory_start <= size;
    std::vector<ByteRange> windows(dir->entries.size());
    // With headers at 0 and 500 and the directory at 900, the windows are 0 to 500 and 500 to 900.
    // Results are stored by directory index, because the directory need not list entries in offset
    // order. Equal offsets, or a header at or past the directory, clear layout_ok, and
    // damaged_ranges then gives no ranges.
    for (std::size_t k = 0; k < by_offset.size(); ++k) {
        std::uint64_t start = by_offset[k].first;
        std::uint64_t end = k + 1 < by_offset.size() ? by_offset[k + 1].first : dir->directory_start;
        if (k + 1 < by_offset.size() && by_offset[k + 1].first <= start) report.layout_ok = false;
        if (k + 1 == by_offset.size() && start >= dir->directory_start) report.layout_ok = false;
        if (end <= start) report.layout_ok = false;
        windows[by_offset[k].second] = {start, end};
    }
    std::uint64_t total = 0;
    for (const auto& e : dir->entries) total += e.compressed_size;
    // Avoids a division by zero when every entry is empty.
    if (total == 0) total = 1;
    std::uint64_t done = 0;
    std::uint64_t decompressed = 0;
    for (std::size_t i = 0; i < dir->entries.size(); ++i) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return std::unexpected(ExtractError::cancelled());
        const auto& entry = dir->entries[i];
        // Bit 0 of the flags marks an encrypted entry. Its data is not checked here, but the loop
        // continues so that damage in other entries is still found.
        if ((entry.flags & 1) != 0) {
            report.needs_password = true;
        } else {
            auto checked = check_entry(*stream, entry, decompressed, budget, cancel);
            if (!checked) return std::unexpected(checked.error());
            if (*checked == EntryCheck::Unsupported) report.unsupported = true;
            if (*checked == EntryCheck::Damaged)
                report.damaged.push_back({entry.name, windows[i].first, windows[i].second});
            if (progress) {
                // Progress follows compressed sizes: after the first of two entries of 300 and 700
                // bytes it stands at 300 of 1000.
                std::uint64_t reached = std::min(done + entry.compressed_size, total);
                progress->store(static_cast<std::uint32_t>(reached * 1000 / total),
                                std::memory_order_relaxed);
            }
        }
        // Skipped encrypted entries count as well, so the next checked entry reports the right
        // position.
        done += entry.compressed_size;
    }
    return report;
}

// Compares the entries' data areas rather than their header offsets. Entries whose data start
// cannot be found are left out, and an unreadable directory gives false, since damage is the
// test's matter.
ExtractResult<bool> zip_entries_overlap(const fs::path& archive, bool split) {
    auto stream = open_archive_stream(archive, split);
    if (!stream) return std::unexpected(stream.error());
    auto dir = read_zip_directory(*stream);
    if (!dir) return false;
    std::vector<ByteRange> ranges;
    for (const auto& e : dir->entries) {
        auto start = zip_data_start(*stream, e);
        if (!start) continue;
        // The end is capped at the largest value, because a huge recorded size could otherwise
        // wrap round to a small end and hide an overlap.
        ranges.emplace_back(
            *start, *start > UINT64_MAX - e.compressed_size ? UINT64_MAX : *start + e.compressed_size);
    }
    // After sorting, comparing neighbours is enough. Ranges 100 to 300 and 250 to 400 overlap
    // because 250 is below 300, while a range starting exactly at 300 would merely touch.
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first < ranges[i - 1].second) return true;
    return false;
}

ExtractResult<bool> zip_entries_encrypted(const fs::path& archive, bool split) {
    auto stream = open_archive_stream(archive, split);
    if (!stream) return std::unexpected(stream.error());
    auto dir = read_zip_directory(*stream);
    // A table that cannot be read is the test's to report as damage.
    if (!dir) return false;
    return std::any_of(dir->entries.begin(), dir->entries.end(),
                       [](const ZipEntry& e) { return (e.flags & 1) != 0; });
}

std::string entries_overlap_text() {
    return std::string(kEntriesOverlap);
}

bool zip_test_finds_overlap(const fs::path& archive) {
    auto volume = volume_names(file_name_text(archive));
    // A failure to open the archive also gives false, so a false result does not prove that the
    // entries are separate.
    return zip_entries_overlap(archive, volume && volume->scheme == VolumeScheme::Split).value_or(false);
}

// True when each given name is among the damaged entries; further damaged entries do not matter.
// Empty lists are refused first, because all_of is true for an empty list. Trailing slashes are
// dropped from the damaged side, so "docs/" matches "docs".
bool damaged_names_covered(const std::vector<DamagedEntry>& damaged, const std::vector<std::string>& names) {
    if (names.empty() || damaged.empty()) return false;
    return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
        return std::any_of(damaged.begin(), damaged.end(), [&](const DamagedEntry& d) {
            std::string_view n = d.name;
            while (n.ends_with('/')) n.remove_suffix(1);
            return n == name;
        });
    });
}

// Gives no ranges when the layout is doubtful, because the windows then do not reliably bound the
// entries' bytes.
std::optional<std::vector<ByteRange>> damaged_ranges(const ZipTestReport& report) {
    if (!report.layout_ok || report.damaged.empty()) return std::nullopt;
    std::vector<ByteRange> windows;
    for (const auto& d : report.damaged) windows.emplace_back(d.start, d.end);
    // Merging looks at the last merged range alone, which works only in sorted order. Touching
    // windows are joined too: 0 to 500 and 500 to 900 become 0 to 900.
    std::sort(windows.begin(), windows.end());
    std::vector<ByteRange> merged;
    for (const auto& w : windows) {
        if (!merged.empty() && w.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, w.second);
        else
            merged.push_back(w);
    }
    return merged;
}

// Damage takes precedence over a needed password or an unsupported method, which become errors
// only if nothing was found damaged. An empty optional means that all entries were checked and
// none was damaged.
ExtractResult<std::optional<TestReport>> make_test_report(const ZipTestReport& report, bool no_ranges) {
    if (report.damaged.empty()) {
        if (report.needs_password) return std::unexpected(ExtractError::needs_password());
        if (report.unsupported) return std::unexpected(ExtractError::needs_seven_zip());
        return std::optional<TestReport>{};
    }
    TestReport out;
    if (!no_ranges) out.ranges = damaged_ranges(report);
    std::string listed;
    // The display text holds at most four names, while the names list below keeps them all.
    for (std::size_t i = 0; i < report.damaged.size() && i < 4; ++i) {
        if (i) listed += ", ";
        listed += report.damaged[i].name;
    }
    out.listed = std::move(listed);
    for (const auto& d : report.damaged) out.names.push_back(d.name);
    return std::optional<TestReport>{std::move(out)};
}

// Chunks can break anywhere, so text is collected in the caller's buffer: "4" followed by "2%" is
// read as 42 and stored as 420. The pieces are split at backspaces too, since console progress is
// rewritten in place.
void read_progress_percent(std::string_view chunk, std::string& buffer, ProgressCell progress) {
    buffer += lossy_utf8(chunk);
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::string_view all = buffer;
    for (std::size_t i = 0; i <= all.size(); ++i) {
        if (i == all.size() || all[i] == '\r' || all[i] == '\n' || all[i] == '\b') {
            pieces.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    }
    // Goes from the newest piece backwards and stops at the first valid percentage, so older
    // values still in the buffer do not overwrite a newer one.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        std::string_view piece = platform::trim_unicode_space_start(*it);
        std::size_t digits = 0;
        while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') ++digits;
        if (digits == 0 || digits >= piece.size() || piece[digits] != '%') continue;
        std::uint64_t value = 0;
        // Stops adding digits once the value passes 100, so a long run of digits cannot overflow.
        for (std::size_t k = 0; k < digits && value <= 100; ++k)
            value = value * 10 + static_cast<unsigned>(piece[k] - '0');
        if (value > 100) continue;
        if (progress) progress->store(static_cast<std::uint32_t>(value * 10), std::memory_order_relaxed);
        break;
    }
    // Keeps the buffer small over a long run: at 300 bytes, the first 236 go and 64 stay. The cut
    // moves past UTF-8 continuation bytes so the rest does not begin inside a character. This has
    // to come after the scan, as the pieces are views into the buffer.
    if (buffer.size() > 256) {
        std::size_t cut = buffer.size() - 64;
        while (cut < buffer.size() && (static_cast<unsigned char>(buffer[cut]) & 0xC0) == 0x80) ++cut;
        buffer.erase(0, cut);
    }
}

}  // namespace kzo::extract
