#pragma once
// Golden files: pictures compared with a small per-pixel tolerance (software rasterisers differ in the last
// bit), texts compared exactly. The toolkit's lie under ui/core/tests/golden/; a test program of another
// component names its own folder (the window's: app/window/tests/golden/). KZO_UPDATE_GOLDENS=1 rewrites
// them; a failed picture leaves actual.png and diff.png under the build tree's test-output folder.

#include <filesystem>
#include <string>
#include <string_view>

#include "ui/core/images/image.hpp"

namespace kzo::ui::testing {

struct Tolerance {
    int channel = 1;               // largest difference per channel that still counts as equal
    double pixels_ratio = 0.0005;  // share of pixels allowed beyond it
};

struct ImageDiff {
    bool same_size = true;
    long long pixels_beyond = 0;
    int max_channel = 0;
    Image diff;  // red where beyond the tolerance
};

ImageDiff compare_images(const Image& expected, const Image& actual, int channel_tolerance);

std::filesystem::path golden_folder();
// Called before the tests run (by a static object of the test program) to use `folder` in place of the
// toolkit's.
void set_golden_folder(std::filesystem::path folder);
std::filesystem::path test_output_folder();

void expect_golden(const Image& image, std::string_view name, Tolerance tolerance = {});
void expect_golden_text(std::string_view text, std::string_view name);

}  // namespace kzo::ui::testing
