/*
 * Splits a torrent's name into the texts of the rename boxes, checks what was typed there and
 * writes the outcome back into the listing. rename_for_listing makes the record, whose listed
 * texts stay unchanged in this code as the fallback while name and extension are edited. The
 * checks, renamed_file_name and apply_rename all read that same record and trim the typed texts
 * themselves. apply_rename runs check_rename on its own, so a caller need not check first.
 */
#include "app/core/view/torrents/add_torrent_rename.hpp"

#include "app/core/view/torrents/add_torrent_tree.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "torrent/names.hpp"

namespace kzo::app {

namespace {

std::string trimmed(const std::string& text) {
    return std::string(platform::trim_unicode_space(text));
}

std::string listed_file_name(const TorrentRename& rename) {
    if (rename.listed_extension.empty()) return rename.listed_name;
    return rename.listed_name + "." + rename.listed_extension;
}

void put_name(const TorrentRename& rename, TorrentListing& listing, const std::string& name) {
    listing.name = name;
    // A folder rename ends here, having changed only the listing's name; the bounds test keeps an
    // index that doesn't fit this listing from writing outside it.
    if (rename.folder || !rename.file || *rename.file >= listing.files.size()) return;
    // The path is built from the stored parent and not from the current path, so applying renames
    // repeatedly never piles one on another.
    listing.files[*rename.file].path = rename.parent ? *rename.parent + "\\" + name : name;
}

}  // namespace

TorrentRename rename_for_listing(const TorrentListing& listing) {
    TorrentRename rename;
    std::optional<std::size_t> only;
    std::size_t real = 0;
    for (std::size_t i = 0; i < listing.files.size(); ++i)
        if (!listing.files[i].padding) {
            ++real;
            only = i;
        }
    // No real file at all lands here as well as several; padding files don't count, so one video
    // plus padding is still a file rename.
    if (real != 1) {
        rename.folder = true;
        rename.name = rename.listed_name = listing.name;
        return rename;
    }
    rename.file = only;
    std::vector<std::string> parts = torrent_path_parts(listing.files[*only].path);
    std::string file_name = parts.empty() ? std::string() : parts.back();
    if (parts.size() > 1) {
        parts.pop_back();
        rename.parent = torrent::join_parts(parts, "\\");
    }
    const std::size_t dot = file_name.rfind('.');
    // "a.tar.gz" splits into "a.tar" and "gz", while ".profile" and "name." stay whole with an
    // empty extension.
    if (dot != std::string::npos && dot != 0 && dot + 1 != file_name.size()) {
        rename.name = file_name.substr(0, dot);
        rename.extension = file_name.substr(dot + 1);
    } else {
        rename.name = file_name;
    }
    rename.listed_name = rename.name;
    rename.listed_extension = rename.extension;
    return rename;
}

std::optional<torrent::UnsafeName> check_typed_torrent_name(const std::string& name, bool /*one_name*/) {
    // A folder's extra refusals (Windows characters, a trailing dot or space) are rules every name meets.
    if (auto why = torrent::check_file_name(name)) return torrent::UnsafeName{name, std::string(*why)};
    return std::nullopt;
}

std::optional<torrent::UnsafeName> check_rename_name(const TorrentRename& rename) {
    const std::string name = trimmed(rename.name);
    // An empty box is no problem, because renamed_file_name then takes the listed name.
    if (name.empty()) return std::nullopt;
    return check_typed_torrent_name(name, rename.folder);
}

std::optional<torrent::UnsafeName> check_rename_extension(const TorrentRename& rename) {
    if (rename.folder) return std::nullopt;
    const std::string extension = trimmed(rename.extension);
    if (extension.empty()) return std::nullopt;
    return check_typed_torrent_name(extension, false);
}

// With "film" and "mkv" listed, clearing the name box gives "film.mkv" again, but clearing the
// extension box gives plain "film": only the name has a fallback.
std::string renamed_file_name(const TorrentRename& rename) {
    std::string base = trimmed(rename.name);
    if (base.empty()) base = rename.listed_name;
    if (rename.folder) return base;
    const std::string extension = trimmed(rename.extension);
    return extension.empty() ? base : base + "." + extension;
}

std::optional<torrent::UnsafeName> check_rename(const TorrentRename& rename) {
    if (auto problem = check_rename_name(rename)) return problem;
    if (auto problem = check_rename_extension(rename)) return problem;
    // The two boxes are checked apart first, so the problem names the text at fault; the joined
    // name is checked too, since it is what gets written.
    const std::string full = renamed_file_name(rename);
    if (full.empty()) return std::nullopt;
    if (auto problem = check_typed_torrent_name(full, rename.folder)) return problem;
    if (rename.folder || !rename.parent) return std::nullopt;
    const std::string joined = *rename.parent + "\\" + full;
    if (auto checked = torrent::check_torrent_path(joined); !checked) {
        // The reason is kept, but the path shown becomes the whole one with "/" between its parts;
        // an error of another kind gets an empty reason.
        if (const auto* unsafe = std::get_if<torrent::UnsafeName>(&checked.error()))
            return torrent::UnsafeName{torrent::join_parts(torrent_path_parts(joined), "/"), unsafe->why};
        return torrent::UnsafeName{joined, ""};
    }
    return std::nullopt;
}

std::optional<std::string> rename_problem_text(const TorrentRename& rename) {
    const std::optional<torrent::UnsafeName> problem = check_rename(rename);
    if (!problem) return std::nullopt;
    return i18n::format_named(
        i18n::translate("This name can't be used: {name} ({why})"),
        {{"name", i18n::isolate_text(U'\u2068', problem->path)}, {"why", i18n::translate(problem->why)}});
}

void apply_rename(const TorrentRename& rename, TorrentListing& listing) {
    std::string name = check_rename(rename) ? std::string() : renamed_file_name(rename);
    // Reached on a refused rename, and also when the typed and listed names are both empty.
    if (name.empty()) name = rename.folder ? rename.listed_name : listed_file_name(rename);
    put_name(rename, listing, name);
}

}  // namespace kzo::app
