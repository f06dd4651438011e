/*
 * Checks that Mesa's software renderer is offered exactly when a driver file lies in a searched
 * folder. The drivers here are one-byte files in temporary folders, so a file's name and place
 * decide the answer, not its content. The first test hands the search path straight to the look-up
 * functions; the second sets the environment variable and reads the answers from two result slots
 * whose callback counts the wakes.
 */
#include "app/core/renderer/software.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

TEST(SoftwareRenderer, OfferedOnlyWithTheSystemsDriver) {
    kzo::testing::TempDir dir{"dri"};
    const std::string text =
        "Mesa's software renderer isn't installed: install the package libgl1-mesa-dri and start KZO again";
    EXPECT_EQ(mesa_offer(std::string()), MesaOffer(MesaNotOffered{}));
    EXPECT_EQ(mesa_offer(dir.path().string()), MesaOffer(MesaNotOffered{}));
    EXPECT_EQ(mesa_missing_text(), text);
    std::ofstream(dir.path() / "kms_swrast_dri.so") << "x";
    // The two leading colons make empty entries in the path; the search has to pass over them and
    // still reach the folder behind them.
    EXPECT_EQ(mesa_offer("::" + dir.path().string()),
              MesaOffer(MesaOffered{dir.path() / "kms_swrast_dri.so"}));
    // Both driver files now lie in the same folder, and the expected answer moves from
    // kms_swrast_dri.so to swrast_dri.so: the second name wins.
    std::ofstream(dir.path() / "swrast_dri.so") << "x";
    EXPECT_EQ(find_mesa_driver("/nonexistent:" + dir.path().string()), dir.path() / "swrast_dri.so");
    EXPECT_EQ(mesa_driver_folders(std::nullopt).front(), fs::path("/usr/lib/x86_64-linux-gnu/dri"));
    // The system's Mesa (libgl1-mesa-dri is among the packages this tree installs).
    auto system = find_mesa_driver(std::nullopt);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->filename(), "swrast_dri.so");
}

// The window's look-up and its install button answer from LIBGL_DRIVERS_PATH as this process has it: an
// empty value hides the system's driver, a folder with one offers it; each answer wakes the window once.
TEST(SoftwareRenderer, TheWindowsLookUpAndInstallAnswerFromTheDriversPath) {
    const char* had = std::getenv("LIBGL_DRIVERS_PATH");
    // Copied into a string because setenv below may invalidate the pointer that getenv returned.
    const std::optional<std::string> saved = had ? std::optional<std::string>(had) : std::nullopt;
    kzo::testing::TempDir dir{"dri"};
    int wakes = 0;
    auto offer = std::make_shared<ResultSlot<MesaOffer>>([&] { ++wakes; });
    auto install = std::make_shared<ResultSlot<JobDone>>([&] { ++wakes; });

    ::setenv("LIBGL_DRIVERS_PATH", "", 1);
    EXPECT_FALSE(installed_mesa());
    offer_mesa(offer);
    install_mesa_task(install);
    ASSERT_TRUE(offer->get() && install->get());
    EXPECT_TRUE(std::holds_alternative<MesaNotOffered>(*offer->get()));
    ASSERT_FALSE(*install->get());
    const std::string shown = helper_failure_text(install->get()->error());
    EXPECT_NE(shown.find("libgl1-mesa-dri"), std::string::npos) << shown;

    std::ofstream(dir.path() / "swrast_dri.so") << "x";
    ::setenv("LIBGL_DRIVERS_PATH", dir.path().c_str(), 1);
    EXPECT_EQ(installed_mesa(), dir.path() / "swrast_dri.so");
    offer_mesa(offer);
    install_mesa_task(install);
    EXPECT_EQ(*offer->get(), MesaOffer(MesaOffered{dir.path() / "swrast_dri.so"}));
    EXPECT_TRUE(*install->get());
    // Two rounds, each filling two slots: 2 x 2 = 4 wakes.
    EXPECT_EQ(wakes, 4);

    if (saved)
        ::setenv("LIBGL_DRIVERS_PATH", saved->c_str(), 1);
    else
        ::unsetenv("LIBGL_DRIVERS_PATH");
}

}  // namespace
}  // namespace kzo::app
