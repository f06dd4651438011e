#include "app/core/view/setup/update_records.hpp"

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "tools/helpers/releases/release_records.hpp"

namespace kzo::app {

std::string_view install_kind_label(InstallKind kind) {
    switch (kind) {
        case InstallKind::Deb:
            return "The .deb";
        case InstallKind::TarGz:
            return "The .tar.gz";
        case InstallKind::FromSource:
            break;
    }
    return "Built from source";
}

std::vector<std::string> update_file_names(InstallKind kind, std::string_view version) {
    if (kind == InstallKind::FromSource) return {};
    // Only the plain build: an "-experimental" file is never taken by the program's own update.
    std::vector<std::string> names = tools::update_asset_name(static_cast<std::uint8_t>(kind), version);
    if (names.size() > 1) names.resize(1);
    return names;
}

std::optional<std::string> update_installed_text(const UpdateInstalled& installed) {
    if (!installed.package) return std::nullopt;
    if (installed.opened)
        return std::string(i18n::translate("The update is open in your system's package installer."));
    // The command is copied as it is: the path is not isolated.
    return i18n::format_named(
        i18n::translate("verified: install it with your package manager: sudo apt install {file}"),
        {{"file", installed.package->string()}});
}

}  // namespace kzo::app
