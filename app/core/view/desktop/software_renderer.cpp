/*
 * Looks for Mesa's software driver on disk and words the message for when there is none.
 * installed_mesa and mesa_offer both rest on find_mesa_driver, which walks the folders in the
 * order mesa_driver_folders lists them. No result is kept, so each call searches the disk again.
 */
#include "app/core/view/desktop/software_renderer.hpp"

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/files/known_folders.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

std::string mesa_missing_text() {
    return i18n::format_named(i18n::translate(kMesaMissing), {{"package", kMesaPackage}});
}

std::vector<fs::path> mesa_driver_folders(const std::optional<std::string>& drivers_path) {
    std::vector<fs::path> out;
    if (drivers_path) {
        std::string_view rest = *drivers_path;
        // Empty entries are skipped, so "/a::/b" gives /a and /b. The break at the last entry must
        // come before remove_prefix: npos + 1 wraps to 0 and the loop would never end.
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            if (!entry.empty()) out.emplace_back(std::string(entry));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
        return out;
    }
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib/aarch64-linux-gnu/dri",
                               "/usr/lib64/dri", "/usr/lib/dri"})
        out.emplace_back(folder);
    return out;
}

std::optional<fs::path> find_mesa_driver(const std::optional<std::string>& drivers_path) {
    // With an error code, a folder that is missing or can't be read counts as holding no driver
    // instead of throwing.
    std::error_code ec;
    for (const fs::path& folder : mesa_driver_folders(drivers_path))
        for (const char* name : {"swrast_dri.so", "kms_swrast_dri.so"})
            if (fs::is_regular_file(folder / name, ec)) return folder / name;
    return std::nullopt;
}

std::optional<fs::path> installed_mesa() {
    return find_mesa_driver(platform::env_var("LIBGL_DRIVERS_PATH"));
}

MesaOffer mesa_offer(const std::optional<std::string>& drivers_path) {
    if (auto driver = find_mesa_driver(drivers_path)) return MesaOffered{*driver};
    return MesaNotOffered{};
}

}  // namespace kzo::app
