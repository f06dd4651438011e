// The Archives page's 7-Zip line in its four cases, the first that holds winning.

#include "app/core/view/options.hpp"

#include <gtest/gtest.h>

namespace kzo::app {
namespace {

// The order of the checks matters as much as the texts. A refused pick wins over everything found,
// and HatchZip counts only when it has a path and also extracts in place.
TEST(SevenZipLine, TheFirstCaseThatHoldsPicksTheText) {
    using P = std::optional<std::filesystem::path>;
    const P seven("/usr/bin/7zz"), hatch("/opt/hatchzip/hz"), none;
    struct Case {
        const char* what;
        bool rejected;
        P hatchzip;
        bool in_place;
        P seven_zip;
        // Compared as a prefix, since the rest of the line can hold a path that differs per
        // system.
        const char* starts;
        bool error;
    };
    // The third row has HatchZip but not in place, so 7-Zip is still needed and the line is an
    // error. The last row sets in_place without a HatchZip path: the flag alone must not pick
    // HatchZip's text.
    for (const Case& c : {
             Case{"a refused pick, even with 7-Zip found", true, hatch, true, seven, "That isn't 7-Zip's",
                  true},
             Case{"HatchZip extracting in place, without 7-Zip", false, hatch, true, none,
                  "7z and RAR archives are extracted by HatchZip (", false},
             Case{"HatchZip found but not in place", false, hatch, false, none,
                  "7z and RAR archives need 7-Zip (", true},
             Case{"7-Zip found", false, none, true, seven, "7z and RAR archives are extracted by 7-Zip (",
                  false},
         }) {
        const SevenZipLine line = seven_zip_line(c.rejected, c.hatchzip, c.in_place, c.seven_zip);
        EXPECT_TRUE(line.text.starts_with(c.starts)) << c.what << ": " << line.text;
        EXPECT_EQ(line.error, c.error) << c.what;
    }
    // The path found must appear in the line, which the prefixes above don't check.
    EXPECT_NE(seven_zip_line(false, none, false, seven).text.find("/usr/bin/7zz"), std::string::npos);
    EXPECT_NE(seven_zip_line(false, none, false, none).text.find("7-zip.org"), std::string::npos);
    // The refusal names the console program as a Linux system has it, not a Windows file.
    const std::string refused = seven_zip_line(true, none, false, none).text;
    EXPECT_NE(refused.find("(7zz, 7z)"), std::string::npos) << refused;
    EXPECT_EQ(refused.find(".exe"), std::string::npos) << refused;
}

}  // namespace
}  // namespace kzo::app
