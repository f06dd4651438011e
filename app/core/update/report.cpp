/*
 * Gathers the facts for a problem report and opens the prefilled issue form with them.
 * report_facts collects them, report_address form-encodes the variable ones into one query string,
 * and report_environment passes that address to the desktop's opener. The system's name comes from
 * text parsed by os_version_from, which takes plain strings so that tests can feed it without
 * files.
 */
#include "app/core/update/report.hpp"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

#include "app/core/update/install_kind.hpp"
#include "app/core/view/setup/about_facts.hpp"
#include "i18n/active_language.hpp"
#include "ipc/form_encoding.hpp"

namespace kzo::app {

namespace {

// Trailing blanks go first, so that a closing quote followed by "\r" is still the last character.
// Only a matching pair of quotes is removed; then each backslash gives way to the character after
// it: "A \"B\"" in its quotes becomes A "B". A lone backslash at the end stays.
std::string unquoted(std::string_view value) {
    const auto last = value.find_last_not_of(" \t\r");
    value = last == std::string_view::npos ? std::string_view() : value.substr(0, last + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        // One line in the report: no control characters from a strange file.
        if (static_cast<unsigned char>(value[i]) >= 0x20) out += value[i];
    }
    return out;
}

}  // namespace

std::string os_version_from(std::string_view os_release, std::string_view kernel) {
    std::string name;
    std::istringstream in{std::string(os_release)};
    // A later PRETTY_NAME line replaces an earlier one; 12 is the length of "PRETTY_NAME=".
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("PRETTY_NAME=")) name = unquoted(std::string_view(line).substr(12));
    if (name.empty()) name = "Linux";
    return name + " (kernel " + std::string(kernel) + ")";
}

std::string os_version(const std::filesystem::path& os_release) {
    std::ifstream in(os_release, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    utsname u{};
    // An unreadable file leaves the text empty, so the name falls back to "Linux"; a failing uname
    // leaves the release empty.
    const std::string kernel = ::uname(&u) == 0 ? u.release : "";
    return os_version_from(text.str().substr(0, 65536), kernel);
}

ReportFacts report_facts(const std::filesystem::path& os_release) {
    return {std::string(program_repository()), os_version(os_release),
            std::string(kProgramVersion) + " (" + std::string(program_commit()) + ")",
            std::string(i18n::active_language_code()), std::string(install_kind_label(install_kind()))};
}

std::string form_encode(std::string_view value) {
    return ipc::form_encode(value);
}

std::string report_address(const ReportFacts& f) {
    std::string repository = f.repository;
    while (repository.ends_with("/")) repository.pop_back();
    return repository + "/issues/new?template=bug.yml&os=Linux&os-version=" + form_encode(f.os_version) +
           "&version=" + form_encode(f.version) + "&language=" + form_encode(f.language) +
           "&install=" + form_encode(f.install);
}

platform::OpenAddressResult report_environment(platform::Launches& launches,
                                               const platform::OpenAddressOptions& options,
                                               const std::filesystem::path& os_release) {
    return platform::open_address(report_address(report_facts(os_release)), launches, options);
}

}  // namespace kzo::app
