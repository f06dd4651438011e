#include "app/core/renderer/software.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

TEST(SoftwareRenderer, OfferedOnlyWithTheSystemsDriver) {
    kzo::testing::TempDir dir{"dri"};
    const std::string text =
        "Mesa's software renderer isn't installed: install the package libgl1-mesa-dri and start KZO again";
    EXPECT_EQ(mesa_offer(std::string()), MesaOffer(MesaNotOffered{text}));
    EXPECT_EQ(mesa_offer(dir.path().string()), MesaOffer(MesaNotOffered{text}));
    std::ofstream(dir.path() / "kms_swrast_dri.so") << "x";
    EXPECT_EQ(mesa_offer("::" + dir.path().string()),
              MesaOffer(MesaOffered{dir.path() / "kms_swrast_dri.so"}));
    std::ofstream(dir.path() / "swrast_dri.so") << "x";
    EXPECT_EQ(find_mesa_driver("/nonexistent:" + dir.path().string()), dir.path() / "swrast_dri.so");
    EXPECT_EQ(mesa_driver_folders(std::nullopt).front(), fs::path("/usr/lib/x86_64-linux-gnu/dri"));
    // The system's Mesa (libgl1-mesa-dri is among the packages this tree installs).
    auto system = find_mesa_driver(std::nullopt);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->filename(), "swrast_dri.so");
}

}  // namespace
}  // namespace kzo::app
