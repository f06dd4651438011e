// The pictures the code asks for by a fixed address exist: every such address written in the program's
// sources is served with bytes that draw, and the program's own icon decodes at each size built.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "ui/assets/embedded.hpp"
#include "ui/core/images/image_decode.hpp"
#include "ui/kit/kit_image.hpp"

namespace kzo::ui {
namespace {

namespace fs = std::filesystem;

// Fixed picture addresses in the program's sources (tests and their fakes aside): a "bytes://" text
// naming a .png or .svg with no formatting hole in it.
std::set<std::string> addresses_in_sources() {
    const std::regex literal(R"re("(bytes://[^"{}]*\.(png|svg))")re");
    std::set<std::string> out;
    for (const char* top : {"app", "ui", "cli", "launcher", "nmhost", "mcp"}) {
        const fs::path root = fs::path(KZO_SOURCE_DIR) / top;
        if (!fs::is_directory(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string path = entry.path().generic_string();
            if (!entry.is_regular_file() || path.find("/tests/") != std::string::npos ||
                path.find("/testing/") != std::string::npos)
                continue;
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".hpp") continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
                out.insert((*it)[1].str());
        }
    }
    return out;
}

TEST(NamedPictures, EveryAddressTheCodeNamesIsThereAndDraws) {
    const auto addresses = addresses_in_sources();
    // The title bar's and the drop target's icons at least.
    EXPECT_TRUE(addresses.contains("bytes://kzo/app/kzo-32.png"));
    EXPECT_TRUE(addresses.contains("bytes://kzo/app/kzo-48.png"));
    for (const std::string& address : addresses) {
        const ImageBytes bytes = named_picture_bytes(address);
        ASSERT_TRUE(bytes) << address << " is named in the code but no picture has it";
        EXPECT_TRUE(decode_image(*bytes, 32, 32).has_value()) << address << " does not draw";
    }
    EXPECT_FALSE(named_picture_bytes("bytes://kzo/app/kzo-33.png")) << "only the sizes built";
}

TEST(NamedPictures, TheProgramIconDrawsAtEverySizeBuilt) {
    const auto svg = assets::find_file(assets::app_icons(), "kzo.svg");
    ASSERT_TRUE(svg);
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const auto image = app_icon_image(size);
        ASSERT_TRUE(image) << size;
        EXPECT_EQ(image->width, size);
        EXPECT_EQ(image->height, size);
        // Opaque in the middle, clear in the corner: a picture, not an empty square.
        EXPECT_EQ(image->at(size / 2, size / 3).a, 255) << size;
        EXPECT_EQ(image->at(0, 0).a, 0) << size;
        // The PNG copies are the drawing itself.
        const auto drawn = rasterise_svg(*svg, size, size);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->at(size / 2, size / 3), image->at(size / 2, size / 3)) << size;
    }
}

}  // namespace
}  // namespace kzo::ui
