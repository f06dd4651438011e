/*
 * Picks the one sentence that tells which program extracts 7z and RAR archives, or why 7-Zip
 * can't, by returning at the first case that fits.
 */
#include "app/core/view/options.hpp"

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

namespace {

// The path goes in as a left-to-right isolate, so its parts keep their order inside a
// right-to-left translation.
std::string with_path(std::string_view pattern, const std::filesystem::path& path) {
    return i18n::format_named(i18n::translate(pattern),
                              {{"path", i18n::isolate_text(i18n::kLri, path.string())}});
}

}  // namespace

SevenZipLine seven_zip_line(bool rejected, const std::optional<std::filesystem::path>& hatchzip,
                            bool in_place, const std::optional<std::filesystem::path>& seven_zip) {
    // A refused program is told first, even when HatchZip could do the work.
    if (rejected)
        return {std::string(i18n::translate("That isn't 7-Zip's command line program (7zz, 7z).")), true};
    // HatchZip counts only together with in_place; otherwise the 7-Zip cases below decide, and the
    // last return relies on the null check before it.
    if (hatchzip && in_place)
        return {with_path("7z and RAR archives are extracted by HatchZip ({path}).", *hatchzip)};
    if (!seven_zip)
        return {i18n::format_named(
                    i18n::translate("7z and RAR archives need 7-Zip ({site}), which isn't installed."),
                    {{"site", "7-zip.org"}}),
                true};
    return {with_path("7z and RAR archives are extracted by 7-Zip ({path}).", *seven_zip)};
}

}  // namespace kzo::app
