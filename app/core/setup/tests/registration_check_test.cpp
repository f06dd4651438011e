// What the browsers will find of the host, condensed into one outcome, and the slow-read hook's value.

#include "app/core/setup/registration_check.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ipc/browser_integration.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using State = HostRegistration::State;
using Kind = Registration::Kind;

// An empty optional means no manifest in that place. The system-wide one defaults to empty, so a
// row given two arguments describes only the user's own manifest.
BrowserRegistration row(std::string name, std::optional<HostRegistration> user,
                        std::optional<HostRegistration> system = std::nullopt) {
    return {std::move(name), std::move(user), std::move(system)};
}

// Two rules are covered. Within one browser the user's manifest is looked at before the system's;
// across browsers a broken registration beats a working one, and the first broken row supplies
// both the kind and the path shown.
TEST(RegistrationCheck, OneOutcomeOverTheBrowsers) {
    const HostRegistration alive{State::Alive, "/opt/kzo/host"};
    const HostRegistration gone_program{State::ProgramGone, "/old/host"};
    const HostRegistration gone_manifest{State::ManifestGone, "/m/com.kivodownloadmanager.host.json"};
    struct Case {
        std::string name;
        std::vector<BrowserRegistration> rows;
        Registration want;
    };
    // ProgramGone comes out as HelperMissing and ManifestGone as CopyGone, each with its path;
    // Found and NotFound carry an empty path. In the last case both rows are broken, and the
    // manifest's path wins because its row comes first.
    const std::vector<Case> cases = {
        {"nothing anywhere", {row("Google Chrome", {}), row("Mozilla", {})}, {Kind::NotFound, {}}},
        {"one user manifest", {row("Google Chrome", {}), row("Mozilla", alive)}, {Kind::Found, {}}},
        {"the user's manifest hides a broken system one",
         {row("Chromium", alive, gone_program)},
         {Kind::Found, {}}},
        {"only the system one", {row("Chromium", {}, alive)}, {Kind::Found, {}}},
        {"a broken system one", {row("Chromium", {}, gone_program)}, {Kind::HelperMissing, "/old/host"}},
        {"a broken one outweighs a working one",
         {row("Google Chrome", alive), row("Microsoft Edge", gone_program)},
         {Kind::HelperMissing, "/old/host"}},
        {"the first broken one decides",
         {row("Google Chrome", gone_manifest), row("Mozilla", gone_program)},
         {Kind::CopyGone, "/m/com.kivodownloadmanager.host.json"}},
    };
    for (const auto& c : cases) EXPECT_EQ(registration_of(c.rows), c.want) << c.name;
}

TEST(RegistrationCheck, ReadsTheManifestsUnderTheTestRoot) {
    testing::TempDir root("kzo-reg-check");
    const char* old = std::getenv("KZO_TEST_REGISTRY");
    // Copied into a string before setenv, because the pointer from getenv may no longer be valid
    // once the environment changes.
    const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("KZO_TEST_REGISTRY", root.path().c_str(), 1);
    // Taken while the root is still empty, so the later result can come only from the manifest
    // written below.
    const Registration nothing = check_host_registration();
    const auto browsers = ipc::native_messaging_browsers();
    const auto system = ipc::system_manifest_path(browsers[4], root.path() / "system");
    ASSERT_TRUE(system);
    fs::create_directories(system->parent_path());
    // The temporary stream closes at the end of this statement, so the manifest is complete on
    // disk before the second check reads it.
    std::ofstream(*system) << R"({"path": "/nowhere/kivodownloadmanager-nmhost"})";
    const Registration broken = check_host_registration();
    // A variable that was absent is removed again rather than set to "", since getenv tells the
    // two apart.
    if (kept) {
        ::setenv("KZO_TEST_REGISTRY", kept->c_str(), 1);
    } else {
        ::unsetenv("KZO_TEST_REGISTRY");
    }
    EXPECT_EQ(nothing, (Registration{Kind::NotFound, {}}));
    EXPECT_EQ(broken, (Registration{Kind::HelperMissing, "/nowhere/kivodownloadmanager-nmhost"}));
}

TEST(RegistrationCheck, SlowReadHookTakesPositiveSeconds) {
    // Blanks around the number are accepted, so " 1 \n" gives 1.0, and a large value is capped:
    // "900" gives 600.0. Zero, negative, infinite and not-a-number values, and a number with text
    // after it such as "2s", count as no hook at all.
    const std::vector<std::pair<std::optional<std::string>, std::optional<double>>> cases = {
        {std::nullopt, std::nullopt}, {"2.5", 2.5},         {" 1 \n", 1.0},         {"900", 600.0},
        {"0", std::nullopt},          {"-3", std::nullopt}, {"soon", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt},        {"2s", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [hook, want] : cases)
        EXPECT_EQ(slow_read_seconds(hook), want) << hook.value_or("(none)");
}

}  // namespace
}  // namespace kzo::app
