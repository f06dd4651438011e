#pragma once
// The problem report: the repository's issue form opened in the browser with the facts a report needs
// filled in (system, its version, the program's version and build, the interface language, how it was
// installed).

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/desktop/open_address.hpp"

namespace kzo::app {

// PRETTY_NAME of os-release (else "Linux"), then " (kernel {release})".
std::string os_version_from(std::string_view os_release, std::string_view kernel);
inline constexpr const char* kOsRelease = "/etc/os-release";
std::string os_version(const std::filesystem::path& os_release = kOsRelease);  // and uname's release

struct ReportFacts {
    std::string repository;  // the repository's page, without a trailing "/"
    std::string os_version;
    std::string version;  // "1.0.1 (abcdef12)"
    std::string language;
    std::string install;
};
ReportFacts report_facts(const std::filesystem::path& os_release = kOsRelease);
// "<repository>/issues/new?template=bug.yml&os=Linux&os-version=...&version=...&language=...&install=..."
std::string report_address(const ReportFacts& facts);
// Form encoding: letters, digits and "*-._" stay, a space is "+", every other byte %XX.
std::string form_encode(std::string_view value);

// Opens the address with the desktop's opener; `options` for the tests.
platform::OpenAddressResult report_environment(const platform::OpenAddressOptions& options = {},
                                               const std::filesystem::path& os_release = kOsRelease);

}  // namespace kzo::app
