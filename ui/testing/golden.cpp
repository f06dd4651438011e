/*
 * Checks rendered pictures and texts against stored golden files, or rewrites those files when
 * KZO_UPDATE_GOLDENS is 1. Pictures go through compare_images and may differ within a tolerance,
 * while texts must match exactly. Mismatches are reported as non-fatal test failures, and for
 * pictures the evidence is written to the output folder.
 */
#include "ui/testing/golden.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/files/fs_helpers.hpp"

namespace kzo::ui::testing {

namespace {
// Only the exact value "1" counts; it is read again on each call.
bool updating() {
    const char* v = std::getenv("KZO_UPDATE_GOLDENS");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

std::filesystem::path output_for(std::string_view name) {
    // Dropping the extension gives each picture a folder: "menu/open.png" becomes "menu/open"
    // below the output folder.
    std::filesystem::path p = test_output_folder() / std::filesystem::path(name).replace_extension();
    std::error_code ec;
    // An error here is ignored rather than thrown, so the test still reports the picture failure
    // itself.
    std::filesystem::create_directories(p, ec);
    return p;
}

// One test program compares against one folder, chosen before its tests run.
std::filesystem::path& chosen_golden_folder() {
    // Returned by reference, so set_golden_folder replaces the value that later calls see. There
    // is no lock.
    static std::filesystem::path folder = KZO_UI_GOLDEN_DIR;
    return folder;
}
}  // namespace

std::filesystem::path golden_folder() {
    return chosen_golden_folder();
}
void set_golden_folder(std::filesystem::path folder) {
    chosen_golden_folder() = std::move(folder);
}
std::filesystem::path test_output_folder() {
    return KZO_UI_TEST_OUTPUT;
}

ImageDiff compare_images(const Image& expected, const Image& actual, int channel_tolerance) {
    ImageDiff d;
    if (expected.width != actual.width || expected.height != actual.height) {
        // Pixels are not compared when sizes differ; `diff` and the counts keep their initial
        // values.
        d.same_size = false;
        return d;
    }
    d.diff = Image(actual.width, actual.height, kWhite);
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const Rgba8 a = expected.at(x, y), b = actual.at(x, y);
            // The largest of the four channel differences, not their sum: (10, 20, 30, 255)
            // against (12, 20, 27, 255) gives 3, which passes a tolerance of 3 but not of 2.
            const int m = std::max(
                {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
            d.max_channel = std::max(d.max_channel, m);
            if (m > channel_tolerance) {
                ++d.pixels_beyond;
                d.diff.set(x, y, Rgba8::opaque(255, 0, 0));
            }
        }
    }
    return d;
}

void expect_golden(const Image& image, std::string_view name, Tolerance tolerance) {
    const auto path = golden_folder() / name;
    if (updating()) {
        // The name may contain subfolders, which might not exist yet.
        std::filesystem::create_directories(path.parent_path());
        auto w = write_png(path, image);
        EXPECT_TRUE(w.has_value()) << "could not write " << path;
        return;
    }
    auto golden = read_png(path);
    if (!golden) {
        const auto out = output_for(name);
        (void)write_png(out / "actual.png", image);
        ADD_FAILURE() << "no golden " << path << " (" << golden.error().text << "); the picture is in " << out
                      << "; KZO_UPDATE_GOLDENS=1 writes it";
        return;
    }
    const ImageDiff d = compare_images(*golden, image, tolerance.channel);
    // With a ratio of 0.001, a 200x100 picture may have 20 pixels beyond the channel tolerance;
    // the 21st fails it.
    const double allowed =
        tolerance.pixels_ratio * static_cast<double>(image.width) * static_cast<double>(image.height);
    if (!d.same_size || static_cast<double>(d.pixels_beyond) > allowed) {
        const auto out = output_for(name);
        (void)write_png(out / "actual.png", image);
        // With different sizes there is no difference picture to write.
        if (d.same_size) (void)write_png(out / "diff.png", d.diff);
        ADD_FAILURE() << "picture differs from " << path << ": "
                      << (d.same_size
                              ? std::to_string(d.pixels_beyond) +
                                    " pixels beyond the tolerance, largest step " +
                                    std::to_string(d.max_channel)
                              : "size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                                    " against " + std::to_string(golden->width) + "x" +
                                    std::to_string(golden->height))
                      << "; see " << out;
    }
}

void expect_golden_text(std::string_view text, std::string_view name) {
    const auto path = golden_folder() / name;
    if (updating()) {
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps line endings as given, which the exact comparison below relies on.
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    auto golden = platform::read_file(path);
    if (!golden) {
        ADD_FAILURE() << "no golden " << path << "; KZO_UPDATE_GOLDENS=1 writes it. The text:\n" << text;
        return;
    }
    EXPECT_EQ(*golden, text) << "text differs from " << path;
}

}  // namespace kzo::ui::testing
