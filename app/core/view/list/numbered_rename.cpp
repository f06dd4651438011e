/*
 * Renames a file inside its own folder without replacing another one, adding " (1)", " (2)" and so
 * on while names are taken. plan_rename checks the typed text with check_new_name, settles the
 * final name and usually claims it; move_to_numbered_destination accepts such a claim and does the
 * move. The checks for a free name only choose candidates: the move itself goes through
 * rename_in_place, whose AlreadyExists error sends the numbering on to the next one.
 */
#include "app/core/view/list/numbered_rename.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "engine/naming/file_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/suffixes.hpp"
#include "extract/volume_set.hpp"
#include "platform/text/text.hpp"
#include "safesave/rename.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;
using platform::IoError;
using platform::IoErrorKind;

// Endings kept whole when a number goes in: "a.tar.gz" becomes "a (1).tar.gz", where a split at
// the last dot would give "a.tar (1).gz".
constexpr std::array<std::string_view, 7> kMultiPartExtensions = {
    ".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tar.lz4", ".tar.lz", ".tar.br"};

// Only A to Z are folded. Bytes of other letters compare as they are, so names that differ in the
// case of an accented letter count as different here.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && same_ignoring_ascii_case(text.substr(text.size() - end.size()), end);
}

// Code points of the text; none for bytes that are no UTF-8.
std::optional<std::vector<char32_t>> code_points(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits tell how many bytes follow; -1 marks a byte that can't start a
        // character.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // A character cut off at the end of the text is refused before its missing bytes are read.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
        // The mask keeps the lead byte's payload bits. For C3 A9, C3 & 1F is 3, and (3 << 6) | 29
        // gives E9, all in hex.
        char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// check_new_name trims these from both ends. The zero-width space U+200B isn't one of them: it is
// in the format ranges below, so a name holding it is refused instead of trimmed.
bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Unicode's control and format characters.
bool is_control_or_format(char32_t c) {
    struct Range {
        char32_t from, to;
    };
    static constexpr Range kRanges[] = {
        {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
        {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
        {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
        {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}};
    for (const Range& r : kRanges)
        if (c >= r.from && c <= r.to) return true;
    return false;
}

// Takes the points from `from` up to but not including `to`.
std::string utf8_of(const std::vector<char32_t>& points, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) platform::append_utf8(out, points[i]);
    return out;
}

std::string trim_dots_and_blanks(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

// When no fitted name comes back the name is used unchanged, and it is left to the later steps to
// fail on it.
std::string fitted(const fs::path& folder, const std::string& name) {
    return engine::fit_name_to_path_limit(folder, name).value_or(name);
}

// The case-only rename through a temporary name, for file systems that see both names as one file.
platform::IoResult<void> rename_through_hop(const fs::path& folder, const fs::path& source,
                                            const fs::path& target) {
    // The process id keeps the temporary names of two running processes apart, and the counter
    // gets past leftovers.
    const std::string pid = std::to_string(::getpid());
    for (int n = 0; n < kCaseHops; ++n) {
        const fs::path hop = folder / (".kzo-rename-" + pid + "-" + std::to_string(n) + ".tmp");
        std::error_code ec;
        // symlink_status looks at the entry itself, so a dangling link also counts as taken.
        if (fs::exists(fs::symlink_status(hop, ec))) continue;
        // Whatever the reason for a failure here, the source still has its old name, so the next
        // hop can be tried.
        if (!rename_in_place(source, hop)) continue;
        // From here the file exists only under the hop name, so a failure must not simply move on
        // to the next hop.
        auto second = rename_in_place(hop, target);
        if (second) return {};
        // Puts the old name back, so that a failed rename leaves things as they were. If that
        // fails too, the error text names the hop, the only place where the file can now be found.
        auto back = rename_in_place(hop, source);
        if (back) return std::unexpected(second.error());
        return std::unexpected(second.error().with_text(second.error().text + " (left as " + hop.string() +
                                                        ": " + back.error().text + ")"));
    }
    return std::unexpected(IoError::because(IoErrorKind::AlreadyExists,
                                            "could not allocate temporary hop for case-only rename"));
}

}  // namespace

platform::IoResult<void> rename_in_place(const fs::path& source, const fs::path& target) {
    // The system calls read a path up to its first NUL, so a longer one would act on a different,
    // shortened name.
    if (source.native().find('\0') != std::string::npos || target.native().find('\0') != std::string::npos)
        return std::unexpected(IoError::because(IoErrorKind::InvalidInput, "interior NUL"));
    return safesave::rename_no_replace(source, target);
}

bool is_single_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The length 4 is needed: without it the view would end at the NUL, and NUL would not be
    // searched for.
    if (name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return false;
    const fs::path p(name);
    return std::distance(p.begin(), p.end()) == 1 && p.filename() == fs::path(name);
}

// Compares the paths as written and resolves nothing: another spelling of the same folder doesn't
// match.
bool is_same_folder_name(const fs::path& folder, const fs::path& target) {
    return target.has_parent_path() && target.parent_path() == folder &&
           is_single_name(target.filename().string());
}

// Compares device and inode. stat follows links, so a symbolic link matches its target, and two
// hard links match each other. A path that can't be read matches nothing.
bool is_same_file(const fs::path& a, const fs::path& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

platform::IoResult<void> rename_case_only(const fs::path& source, const fs::path& target) {
    const fs::path folder = source.parent_path();
    if (folder.empty())
        return std::unexpected(IoError::because(IoErrorKind::InvalidInput, "missing parent folder"));
    if (!is_same_folder_name(folder, target))
        return std::unexpected(
            IoError::because(IoErrorKind::InvalidInput, "target must be a single name in the same folder"));
    // The name it already has is a success without a move.
    if (source == target) return {};
    const std::string old_name = source.filename().string();
    const std::string new_name = target.filename().string();
    // Where the file system ignores case, the target "exists" because it is the source, and a
    // rename that won't replace may refuse it. Both tests are needed: on a file system that tells
    // case apart, "A" and "a" can be two files, and then the plain rename below must report the
    // clash.
    if (same_ignoring_ascii_case(old_name, new_name) && is_same_file(source, target)) {
        if (rename_in_place(source, target)) return {};
        return rename_through_hop(folder, source, target);
    }
    return rename_in_place(source, target);
}

// A name also counts as taken while only its part file is there, since a download still under way
// may have nothing at the final path yet.
bool path_or_part_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) ||
           fs::exists(fs::symlink_status(engine::part_file_path(path), ec));
}

// The two halves joined always give the name back, so callers can put a number between them.
// "report.pdf" splits into "report" and ".pdf".
std::pair<std::string, std::string> split_for_numbering(std::string_view name) {
    auto split_at = [&](std::size_t n) {
        return std::pair<std::string, std::string>(std::string(name.substr(0, n)),
                                                   std::string(name.substr(n)));
    };
    if (auto volume = extract::volume_names(name)) {
        const std::size_t n = volume->base.size();
        // A base that is empty, the whole name or a lone dot gives no useful stem, so the name
        // falls through to the rules below.
        if (n > 0 && n < name.size() && !(n == 1 && name.front() == '.')) return split_at(n);
    }
    for (std::string_view ext : kMultiPartExtensions) {
        if (name.size() <= ext.size() || !ends_with_ignoring_ascii_case(name, ext)) continue;
        const std::size_t n = name.size() - ext.size();
        if (n == 1 && name.front() == '.') continue;
        return split_at(n);
    }
    const std::size_t dot = name.rfind('.');
    // A leading dot or a trailing one starts no extension: ".profile" and "name." stay whole, and
    // their number goes at the end.
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) return split_at(dot);
    return {std::string(name), std::string()};
}

platform::IoResult<fs::path> move_to_numbered_destination(const engine::PathTables& paths,
                                                          const fs::path& source, fs::path target,
                                                          std::optional<engine::NameClaim> claim,
                                                          bool whole_name) {
    // Also refuses a target outside the source's folder, so the numbered names below can be built
    // in that folder.
    auto first = rename_case_only(source, target);
    // The claim covers the first try only; each numbered name gets a claim of its own.
    claim.reset();
    if (first) return target;
    // Only a taken name is cured by another number. Any other error would come back with each one.
    if (first.error().kind != IoErrorKind::AlreadyExists) return std::unexpected(first.error());
    const fs::path folder = source.parent_path();
    if (folder.empty())
        return std::unexpected(IoError::because(IoErrorKind::InvalidInput, "missing parent folder"));
    const std::string name = target.filename().string();
    // With whole_name the dots mean nothing: "v1.2" becomes "v1.2 (1)", not "v1 (1).2".
    auto [stem, extension] =
        whole_name ? std::pair<std::string, std::string>(name, "") : split_for_numbering(name);
    for (int k = 1; k <= kMaxNumberedName; ++k) {
        const fs::path candidate = folder / fitted(folder, stem + " (" + std::to_string(k) + ")" + extension);
        if (path_or_part_exists(candidate)) continue;
        // Held to the end of this pass, so the claim covers the rename. A name that can't be
        // claimed is skipped like a taken one.
        auto held = engine::claim_file_name(paths, candidate);
        if (!held) continue;
        auto moved = rename_case_only(source, candidate);
        if (moved) return candidate;
        // The name was taken after the check above, so the next number is tried.
        if (moved.error().kind != IoErrorKind::AlreadyExists) return std::unexpected(moved.error());
    }
    return std::unexpected(IoError::because(IoErrorKind::AlreadyExists, "no free numbered destination"));
}

NameCheck check_new_name(std::string_view text) {
    auto points = code_points(text);
    if (!points) return NameProblem::BadCharacter;
    std::size_t from = 0;
    std::size_t to = points->size();
    while (from < to && is_white((*points)[from])) ++from;
    while (to > from && is_white((*points)[to - 1])) --to;
    // Blank text is neither a name nor a problem, so a caller can tell it from a bad name.
    if (from == to) return std::monostate{};
    const std::string name = utf8_of(*points, from, to);
    if (name == "." || name == ".." || name.back() == '.') return NameProblem::Dots;
    // Counts UTF-16 units, in which a code point above FFFF takes two: U+1F600 adds 2 here but 4
    // bytes to name.size().
    std::size_t units = 0;
    for (std::size_t i = from; i < to; ++i) units += (*points)[i] > 0xFFFF ? 2 : 1;
    // Also past what one name may take on the disk here (255 bytes), so it is refused while typed.
    if (units > kMaxTypedName || name.size() > kMaxNameBytes) return NameProblem::TooLong;
    for (std::size_t i = from; i < to; ++i) {
        const char32_t c = (*points)[i];
        if (is_control_or_format(c) ||
            std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos)
            return NameProblem::BadCharacter;
    }
    if (engine::is_reserved_device_name(name)) return NameProblem::Reserved;
    if (!is_single_name(name)) return NameProblem::BadCharacter;
    return name;
}

std::string_view name_problem_text(NameProblem problem) {
    switch (problem) {
        case NameProblem::Dots:
            return "A name can't be a dot or end with one";
        case NameProblem::TooLong:
            return "The name is too long";
        case NameProblem::BadCharacter:
            return "The name holds a character that can't be used in a file name";
        case NameProblem::Reserved:
            return "That name is reserved by Windows";
    }
    return "the new name can't be used";
}

// Gives no plan when the typed text is unusable, when the result equals the old name, or when no
// numbered name is free. Nothing is moved here.
std::optional<RenamePlan> plan_rename(const engine::PathTables& paths, const fs::path& source,
                                      std::string_view typed, bool whole_name,
                                      const std::function<bool(const fs::path&)>& also_taken) {
    NameCheck check = check_new_name(typed);
    const std::string* checked = std::get_if<std::string>(&check);
    if (!checked) return std::nullopt;
    const fs::path folder = source.parent_path();
    if (folder.empty() || source.filename().empty()) return std::nullopt;
    const std::string old_name = source.filename().string();
    std::string name = *checked;
    if (!whole_name) {
        // The old extension is kept whatever is typed. For "old.pdf", both "new" and "new.pdf"
        // give "new.pdf", while "new.txt" gives "new.txt.pdf".
        const std::string old_extension = split_for_numbering(old_name).second;
        std::string stem = *checked;
        if (!old_extension.empty() && old_extension.size() < checked->size() &&
            ends_with_ignoring_ascii_case(*checked, old_extension)) {
            std::string cut = checked->substr(0, checked->size() - old_extension.size());
            while (!cut.empty() && (cut.back() == '.' || cut.back() == ' ')) cut.pop_back();
            // If only dots and blanks stood before the extension, the typed text stays whole as
            // the stem.
            if (!cut.empty()) stem = cut;
        }
        name = stem + old_extension;
    }
    // A typed "x.kzo.part" would be overwritten by the part file of a later download named "x".
    name = engine::without_side_suffix(trim_dots_and_blanks(fitted(folder, name)));
    // Tested after fitting and trimming, since those may change the name or turn it back into the
    // old one.
    if (!is_single_name(name) || name == old_name) return std::nullopt;
    const fs::path target = folder / name;
    if (!is_same_folder_name(folder, target)) return std::nullopt;
    // A change of case can lead to the file itself. It must be caught before the search for a free
    // name, which would find the file in its own way and number it. There is no claim in this
    // plan.
    if (is_same_file(source, target)) return RenamePlan{target, std::nullopt};
    // Yields a claim only when the disk, the part file and the caller's own test all leave the
    // name free. The claim travels in the plan, so the name stays held until the plan's owner lets
    // go.
    auto free_and_claimed = [&](const fs::path& path) -> std::optional<engine::NameClaim> {
        if (path_or_part_exists(path) || (also_taken && also_taken(path))) return std::nullopt;
        return engine::claim_file_name(paths, path);
    };
    if (auto claim = free_and_claimed(target)) return RenamePlan{target, std::move(claim)};
    auto [stem, extension] =
        whole_name ? std::pair<std::string, std::string>(name, "") : split_for_numbering(name);
    for (int k = 1; k <= kMaxNumberedName; ++k) {
        // Fitted again for each number, since the added " (1)" makes the name longer.
        const std::string candidate = fitted(folder, stem + " (" + std::to_string(k) + ")" + extension);
        if (!is_single_name(candidate)) return std::nullopt;
        const fs::path path = folder / candidate;
        if (!is_same_folder_name(folder, path)) return std::nullopt;
        if (auto claim = free_and_claimed(path)) return RenamePlan{path, std::move(claim)};
    }
    return std::nullopt;
}

}  // namespace kzo::app
