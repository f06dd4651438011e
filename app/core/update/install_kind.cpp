#include "app/core/update/install_kind.hpp"

#include <fstream>
#include <string>

#include "ipc/data_folder.hpp"
#include "platform/files/known_folders.hpp"
#include "tools/helpers/updates/release_records.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

// The first line of a small file, trimmed; none when it cannot be read or is not small.
std::optional<std::string> package_word(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > 64 || ec) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::nullopt;
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

}  // namespace

InstallKind install_kind_of(const std::optional<fs::path>& portable_folder,
                            const std::optional<fs::path>& program) {
    if (portable_folder) return InstallKind::TarGz;
    if (!program) return InstallKind::FromSource;
    std::optional<std::string> word = package_word(program->parent_path() / kPackageKindFile);
    if (!word)
        word = package_word(program->parent_path().parent_path() / "lib" / "kivodownloadmanager" /
                            kPackageKindFile);
    if (word == "tar.gz") return InstallKind::TarGz;
    if (word == "deb") return InstallKind::Deb;
    return InstallKind::FromSource;
}

InstallKind install_kind() {
    static const InstallKind kind = install_kind_of(ipc::portable_data_folder(), platform::program_path());
    return kind;
}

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

}  // namespace kzo::app
