/*
 * Finds out how the running copy was installed from two sources: whether a portable data folder
 * exists, and a one-word marker file left by the packaging. The portable folder wins over the
 * marker, and the answer is computed once and then shared by later callers.
 */
#include "app/core/update/install_kind.hpp"

#include <fstream>
#include <string>

#include "ipc/data_folder.hpp"
#include "platform/files/known_folders.hpp"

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
    // The second place is tried only when the first gives no word. A readable but unknown word
    // beside the program, such as "rpm", stops the search and ends as FromSource.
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

}  // namespace kzo::app
