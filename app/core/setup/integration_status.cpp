/*
 * Builds the checklist from a set of facts and gathers those facts for the running copy. The
 * building part reads only what it is given, so its lines follow from the facts alone; the
 * gathering part asks the data folder, the registration check and the last set-up's failure.
 * Whether the program runs from a temporary folder is decided here too, by comparing paths
 * component by component.
 */
#include "app/core/setup/integration_status.hpp"

#include <algorithm>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ipc/data_folder.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "kzo_app::setup";
constexpr const char* kNotInstalled = "not-installed";

// A null `topic` leaves the line's help topic at its default, so lines that are fine carry no
// help.
IntegrationLine line(std::string_view text, bool ok, const char* topic = nullptr) {
    IntegrationLine l;
    l.text = text;
    l.ok = ok;
    if (topic) l.help_topic = topic;
    return l;
}

IntegrationLine registration_line(const Registration& r) {
    using Kind = Registration::Kind;
    switch (r.kind) {
        case Kind::Found:
            return line("The browsers can find Kivo Download Manager", true);
        case Kind::NotFound:
            return line("The browsers can find Kivo Download Manager", false, kNotInstalled);
        case Kind::HelperMissing:
            return line("The helper program the browsers start is missing", false, kNotInstalled);
        // The only registration line with a detail: the path the registration still points to.
        case Kind::CopyGone: {
            IntegrationLine l =
                line("The browsers are set up for a copy that is gone:", false, kNotInstalled);
            l.detail = r.path.string();
            return l;
        }
    }
    // Reached only if `kind` holds none of the values above; it then reads like NotFound.
    return line("The browsers can find Kivo Download Manager", false, kNotInstalled);
}

// The texts keep their {browser} and {version} placeholders; the values travel beside them in the
// line's own fields. A record without a version gets the text that does not mention one.
IntegrationLine seen_line(const ipc::ExtensionSeenEntry& entry) {
    IntegrationLine l = line(entry.version.empty() ? "{browser}: the extension connected"
                                                   : "{browser}: the extension {version} connected",
                             true);
    l.browser = entry.browser;
    if (!entry.version.empty()) l.version = entry.version;
    return l;
}

}  // namespace

std::vector<IntegrationLine> integration_lines(const IntegrationFacts& facts) {
    std::vector<IntegrationLine> lines;
    lines.push_back(
        line("Advanced browser integration is on", facts.advanced, facts.advanced ? nullptr : "options"));
    lines.push_back(line("This is the installed copy, not a portable one", !facts.portable,
                         facts.portable ? kNotInstalled : nullptr));
    // Shown only when it is a problem, unlike the two lines before it, which appear either way
    // with their state.
    if (facts.temporary_folder)
        lines.push_back(
            line("This copy runs from a temporary folder that will be deleted", false, kNotInstalled));
    lines.push_back(registration_line(facts.registration));
    // A kept failure is shown only while the registration is not Found, so an old one does not
    // contradict a registration that works by now.
    if (facts.registration.kind != Registration::Kind::Found && facts.setup_error) {
        IntegrationLine failed;
        failed.setup_failure = facts.setup_error;
        failed.help_topic = kNotInstalled;
        lines.push_back(std::move(failed));
    }
    if (facts.seen.empty()) lines.push_back(line("No browser's extension has connected yet", false));
    for (const auto& entry : facts.seen) lines.push_back(seen_line(entry));
    return lines;
}

bool in_temporary_folder(const fs::path& program, const std::vector<fs::path>& temporary) {
    std::error_code ec;
    // Resolves links on both sides of the comparison, so a temporary folder reached through a link
    // still matches; if that fails, the path is used as given.
    fs::path resolved = fs::weakly_canonical(program, ec);
    if (ec) resolved = program;
    // Looks at the folders only, so the program's own file name cannot make it count as an
    // extraction folder.
    for (const auto& part : resolved.parent_path())
        if (ipc::is_archive_temp_folder(part.string())) return true;
    for (const fs::path& folder : temporary) {
        // A relative folder would be resolved against the current directory, which says nothing
        // about where the program lies.
        if (!folder.is_absolute()) continue;
        fs::path place = fs::weakly_canonical(folder, ec);
        if (ec) place = folder;
        // Matches whole components: "/tmp" is used up by "/tmp/x/app" and counts, while
        // "/tmpfiles/app" differs at the second component and does not, though it begins with the
        // same letters.
        auto end = std::mismatch(place.begin(), place.end(), resolved.begin(), resolved.end()).first;
        // A trailing "/" leaves an empty last component.
        if (end == place.end() || (std::next(end) == place.end() && end->empty())) return true;
    }
    return false;
}

bool runs_from_temp_folder() {
    // A function's static is set up once even when several threads arrive together, so later
    // changes to the environment do not alter the answer.
    static const bool answer = [] {
        const auto program = platform::program_path();
        if (!program) return false;
        std::vector<fs::path> temporary;
        for (const char* name : {"TMPDIR", "TMP", "TEMP"})
            if (auto value = platform::env_var(name); value && !value->empty())
                temporary.emplace_back(*value);
        // Fails without throwing when the system's folder cannot be used; the other candidates are
        // still tried.
        std::error_code ec;
        if (auto system = fs::temp_directory_path(ec); !ec) temporary.push_back(system);
        temporary.emplace_back("/tmp");
        return in_temporary_folder(*program, temporary);
    }();
    return answer;
}

std::vector<IntegrationLine> integration_status(bool advanced) {
    IntegrationFacts facts;
    facts.advanced = advanced;
    facts.portable = ipc::portable_data_folder().has_value();
    facts.temporary_folder = runs_from_temp_folder();
    facts.registration = check_host_registration();
    // The missing path goes to the log because the checklist line for this case does not show it.
    if (facts.registration.kind == Registration::Kind::HelperMissing)
        log::warn(kTarget, "browser integration: " + facts.registration.path.string() + " is missing");
    if (facts.registration.kind == Registration::Kind::CopyGone)
        log::warn(kTarget, "browser integration: " + facts.registration.path.string() + " is gone");
    // Read after the registration check, from memory; it is the last reported run's failure, or
    // none after a success.
    facts.setup_error = integration_failure();
    facts.seen = ipc::read_extension_seen();
    return integration_lines(facts);
}

}  // namespace kzo::app
