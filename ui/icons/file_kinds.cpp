/*
 * Maps a file extension to the freedesktop icon name for its kind of file, and the two folder
 * states to their own names. freedesktop_icon_name answers folders at once; for a file it picks
 * the bucket for the extension's byte count and compares the extension with the rows there,
 * falling back to the plain-text name. The table is built once, during static initialisation, and
 * only read afterwards, so threads can look names up at the same time without a lock. No static
 * initialiser in another source file may ask for a file's name, because the table's pointer could
 * still be null then.
 */
#include "ui/icons/file_kinds.hpp"

#include <array>
#include <span>
#include <vector>

namespace kzo::ui {
namespace {

// A row must stand in the bucket for its extension's length: the lookup for docx reads the
// four-letter rows and no others, so a row under a wrong length never matches. The empty
// six-letter bucket holds a place for the same reason: without it flatpak and numbers would move
// to the bucket read for six-byte extensions and stop being found. The order of rows inside a
// bucket matters only if an extension stands there twice, as the first match wins.
struct KindRow {
    // Lower case and without the dot, since the lookup compares bytes exactly.
    std::string_view extension;
    // Several extensions share one name, as mp3 and flac both give audio-x-generic. It views a
    // string literal, so the lookup can hand it out without a copy.
    std::string_view name;
};
// By extension length (1 to 8), so a call compares against a handful of rows. Never destroyed: the file
// icons thread reads it and may still run while the process ends.
const std::array<std::vector<KindRow>, 8>* const kByLength = new std::array<std::vector<KindRow>, 8>{{
    // 1 letters
    {
        {"z", "package-x-generic"},
    },
    // 2 letters
    {
        {"7z", "package-x-generic"},
        {"ai", "x-office-drawing"},
        {"gz", "package-x-generic"},
        {"js", "text-x-script"},
        {"lz", "package-x-generic"},
        {"pl", "text-x-script"},
        {"py", "text-x-script"},
        {"rb", "text-x-script"},
        {"rm", "video-x-generic"},
        {"sh", "text-x-script"},
        {"so", "application-x-executable"},
        {"ts", "video-x-generic"},
        {"xz", "package-x-generic"},
    },
    // 3 letters
    {
        {"3gp", "video-x-generic"},
        {"aac", "audio-x-generic"},
        {"aif", "audio-x-generic"},
        {"ape", "audio-x-generic"},
        {"apk", "package-x-generic"},
        {"app", "application-x-executable"},
        {"arj", "package-x-generic"},
        {"asc", "application-certificate"},
        {"asf", "video-x-generic"},
        {"avi", "video-x-generic"},
        {"azw", "x-office-document"},
        {"bat", "text-x-script"},
        {"bin", "application-x-executable"},
        {"bmp", "image-x-generic"},
        {"bz2", "package-x-generic"},
        {"cab", "package-x-generic"},
        {"cbr", "x-office-document"},
        {"cbz", "x-office-document"},
        {"cer", "application-certificate"},
        {"cmd", "text-x-script"},
        {"com", "application-x-executable"},
        {"cr2", "image-x-generic"},
        {"crt", "application-certificate"},
        {"csv", "x-office-spreadsheet"},
        {"cue", "media-optical"},
        {"deb", "package-x-generic"},
        {"der", "application-certificate"},
        {"dll", "application-x-executable"},
        {"dmg", "media-optical"},
        {"dng", "image-x-generic"},
        {"doc", "x-office-document"},
        {"dot", "x-office-document-template"},
        {"eps", "x-office-drawing"},
        {"exe", "application-x-executable"},
        {"fb2", "x-office-document"},
        {"flv", "video-x-generic"},
        {"fon", "font-x-generic"},
        {"gif", "image-x-generic"},
        {"gpg", "application-certificate"},
        {"htm", "text-html"},
        {"ico", "image-x-generic"},
        {"ics", "x-office-calendar"},
        {"img", "media-optical"},
        {"iso", "media-optical"},
        {"jar", "package-x-generic"},
        {"jpg", "image-x-generic"},
        {"key", "x-office-presentation"},
        {"lua", "text-x-script"},
        {"m4a", "audio-x-generic"},
        {"m4v", "video-x-generic"},
        {"mdf", "media-optical"},
        {"mht", "text-html"},
        {"mid", "audio-x-generic"},
        {"mjs", "text-x-script"},
        {"mkv", "video-x-generic"},
        {"mov", "video-x-generic"},
        {"mp3", "audio-x-generic"},
        {"mp4", "video-x-generic"},
        {"mpg", "video-x-generic"},
        {"msi", "application-x-executable"},
        {"nef", "image-x-generic"},
        {"nrg", "media-optical"},
        {"odg", "x-office-drawing"},
        {"odp", "x-office-presentation"},
        {"ods", "x-office-spreadsheet"},
        {"odt", "x-office-document"},
        {"oga", "audio-x-generic"},
        {"ogg", "audio-x-generic"},
        {"ogv", "video-x-generic"},
        {"otf", "font-x-generic"},
        {"otg", "x-office-drawing-template"},
        {"otp", "x-office-presentation-template"},
        {"ots", "x-office-spreadsheet-template"},
        {"ott", "x-office-document-template"},
        {"p12", "application-certificate"},
        {"p7b", "application-certificate"},
        {"pdf", "x-office-document"},
        {"pem", "application-certificate"},
        {"pfb", "font-x-generic"},
        {"pfx", "application-certificate"},
        {"php", "text-x-script"},
        {"pkg", "package-x-generic"},
        {"png", "image-x-generic"},
        {"pot", "x-office-presentation-template"},
        {"pps", "x-office-presentation"},
        {"ppt", "x-office-presentation"},
        {"ps1", "text-x-script"},
        {"psd", "image-x-generic"},
        {"rar", "package-x-generic"},
        {"raw", "image-x-generic"},
        {"rpm", "package-x-generic"},
        {"rtf", "x-office-document"},
        {"run", "application-x-executable"},
        {"scr", "application-x-executable"},
        {"sig", "application-certificate"},
        {"svg", "x-office-drawing"},
        {"sys", "application-x-executable"},
        {"tar", "package-x-generic"},
        {"tgz", "package-x-generic"},
        {"tif", "image-x-generic"},
        {"tsv", "x-office-spreadsheet"},
        {"ttf", "font-x-generic"},
        {"txz", "package-x-generic"},
        {"vbs", "text-x-script"},
        {"vcf", "x-office-address-book"},
        {"vcs", "x-office-calendar"},
        {"vhd", "media-optical"},
        {"vob", "video-x-generic"},
        {"vsd", "x-office-drawing"},
        {"wav", "audio-x-generic"},
        {"whl", "package-x-generic"},
        {"wma", "audio-x-generic"},
        {"wmv", "video-x-generic"},
        {"wpd", "x-office-document"},
        {"xls", "x-office-spreadsheet"},
        {"xlt", "x-office-spreadsheet-template"},
        {"xml", "text-html"},
        {"xps", "x-office-document"},
        {"zip", "package-x-generic"},
        {"zst", "package-x-generic"},
    },
    // 4 letters
    {
        {"aiff", "audio-x-generic"},
        {"alac", "audio-x-generic"},
        {"appx", "application-x-executable"},
        {"avif", "image-x-generic"},
        {"azw3", "x-office-document"},
        {"bash", "text-x-script"},
        {"djvu", "x-office-document"},
        {"docx", "x-office-document"},
        {"dotx", "x-office-document-template"},
        {"epub", "x-office-document"},
        {"flac", "audio-x-generic"},
        {"heic", "image-x-generic"},
        {"heif", "image-x-generic"},
        {"html", "text-html"},
        {"ical", "x-office-calendar"},
        {"jpeg", "image-x-generic"},
        {"lzma", "package-x-generic"},
        {"m2ts", "video-x-generic"},
        {"midi", "audio-x-generic"},
        {"mobi", "x-office-document"},
        {"mpeg", "video-x-generic"},
        {"msix", "application-x-executable"},
        {"opus", "audio-x-generic"},
        {"potx", "x-office-presentation-template"},
        {"ppsx", "x-office-presentation"},
        {"pptx", "x-office-presentation"},
        {"rmvb", "video-x-generic"},
        {"snap", "package-x-generic"},
        {"tbz2", "package-x-generic"},
        {"tiff", "image-x-generic"},
        {"vhdx", "media-optical"},
        {"vmdk", "media-optical"},
        {"vsdx", "x-office-drawing"},
        {"webm", "video-x-generic"},
        {"webp", "image-x-generic"},
        {"woff", "font-x-generic"},
        {"xlsm", "x-office-spreadsheet"},
        {"xlsx", "x-office-spreadsheet"},
        {"xltx", "x-office-spreadsheet-template"},
    },
    // 5 letters
    {
        {"dylib", "application-x-executable"},
        {"mhtml", "text-html"},
        {"nupkg", "package-x-generic"},
        {"pages", "x-office-document"},
        {"toast", "media-optical"},
        {"vcard", "x-office-address-book"},
        {"woff2", "font-x-generic"},
        {"xhtml", "text-html"},
    },
    // 6 letters
    {},
    // 7 letters
    {
        {"flatpak", "package-x-generic"},
        {"numbers", "x-office-spreadsheet"},
    },
    // 8 letters
    {
        {"appimage", "application-x-executable"},
    },
}};

}  // namespace

// The result is always a view of a string literal, so it does not depend on the key staying alive,
// and it is never empty. For example, xlsx has four bytes, so the bucket at index 3 is searched
// and gives x-office-spreadsheet; torrent has seven, so the bucket at index 6 is searched, holds
// only flatpak and numbers, and the answer is text-x-generic.
std::string_view freedesktop_icon_name(const FileIconKey& key) {
    // Folder keys return here, so an extension set on one is ignored. There is no default label,
    // which lets compilers that check enum switches warn when a new kind is added without a case.
    switch (key.kind) {
        case FileIconKey::Kind::Folder:
            return "folder";
        case FileIconKey::Kind::FolderOpen:
            return "folder-open";
        case FileIconKey::Kind::File:
            break;
    }
    // The order of these tests matters: the optional is checked before it is read, and the length
    // before it becomes an index. An empty extension would turn size() - 1 into the largest size_t
    // value, and nine bytes or more would index past the eighth bucket.
    if (!key.extension || key.extension->empty() || key.extension->size() > 8) return "text-x-generic";
    for (const KindRow& row : (*kByLength)[key.extension->size() - 1])
        if (row.extension == *key.extension) return row.name;
    // Reached when the bucket has no equal row, as for PDF, which is compared with the
    // three-letter rows but equals none of them.
    return "text-x-generic";
}

}  // namespace kzo::ui
