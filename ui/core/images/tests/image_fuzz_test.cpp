// The image decoders under random bytes and random damage to valid pictures: each input gives an image of
// exactly the asked size or an error, and never a crash. LLVMFuzzerTestOneInput is the entry a libFuzzer
// build would drive; the tests below drive it with a fixed seed (the sanitizer tree runs them under ASan).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "ui/core/images/image_decode.hpp"
#include "ui/core/images/tests/image_samples.hpp"

namespace kzo::ui {
namespace {

// The first two bytes choose the asked size (1 to 64 px a side); the rest are the picture. Empty when every
// decoder kept its promise, else what went wrong.
std::string check_decoders(std::span<const std::uint8_t> input) {
    if (input.size() < 2) return {};
    const int w = 1 + input[0] % 64, h = 1 + input[1] % 64;
    const auto bytes = input.subspan(2);
    std::string problems;
    auto expect_size = [&](const char* who, const std::expected<Image, ImageError>& got, int ew, int eh) {
        if (!got) return;
        if (got->width != ew || got->height != eh ||
            got->rgba.size() != static_cast<std::size_t>(ew) * static_cast<std::size_t>(eh) * 4)
            problems += std::string(who) + " gave the wrong size; ";
    };
    expect_size("decode_image", decode_image(bytes, w, h), w, h);
    expect_size("rasterise_svg", rasterise_svg(bytes, w, h), w, h);
    if (auto png = decode_png(bytes, kMaxImageSide)) {
        if (png->width > kMaxImageSide || png->height > kMaxImageSide)
            problems += "decode_png over the limit; ";
        expect_size("decode_png", png, png->width, png->height);
    }
    return problems;
}

}  // namespace
}  // namespace kzo::ui

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!kzo::ui::check_decoders({data, size}).empty()) __builtin_trap();
    return 0;
}

namespace kzo::ui {
namespace {

std::vector<std::uint8_t> with_size(std::uint8_t w, std::uint8_t h, std::vector<std::uint8_t> picture) {
    picture.insert(picture.begin(), {w, h});
    return picture;
}

std::vector<std::vector<std::uint8_t>> seeds() {
    Image shaded(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            shaded.set(
                x, y,
                Rgba8::from_straight(static_cast<std::uint8_t>(x * 32), static_cast<std::uint8_t>(y * 32), 90,
                                     static_cast<std::uint8_t>(x * y * 4)));
    const std::string rich =
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><defs><linearGradient id="g">)svg"
        R"svg(<stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f" stop-opacity=".5"/>)svg"
        R"svg(</linearGradient><filter id="b"><feGaussianBlur stdDeviation="1"/></filter></defs>)svg"
        R"svg(<path d="M2 2h20v20H2z" fill="url(#g)" filter="url(#b)"/><circle cx="12" cy="12" r="5" )svg"
        R"svg(stroke="#000" stroke-width="2" fill="none"/><ellipse cx="6" cy="18" rx="3" ry="2" opacity=".5"/></svg>)svg";
    return {
        with_size(16, 16, samples::png_bytes(shaded)),
        with_size(17, 17, samples::bytes_of(samples::kRedBlueSvg)),
        // No text: pango's font map would stay allocated to the end of the process, which the leak checker
        // of the sanitizer tree reports.
        with_size(24, 12, samples::bytes_of(rich)),
        with_size(8, 8, samples::png_header_only(8, 8)),
    };
}

void damage(std::vector<std::uint8_t>& v, std::mt19937& rng) {
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    switch (pick(4)) {
        case 0:  // flip a few bytes
            for (std::size_t i = 0, n = 1 + pick(8); i < n && !v.empty(); ++i)
                v[pick(v.size())] ^= static_cast<std::uint8_t>(1 + pick(255));
            break;
        case 1:  // cut the end off
            v.resize(pick(v.size() + 1));
            break;
        case 2:  // repeat a slice
            if (v.size() > 4) {
                const std::size_t at = pick(v.size() - 2),
                                  len = 1 + pick(std::min<std::size_t>(64, v.size() - at));
                std::vector<std::uint8_t> slice(v.begin() + static_cast<std::ptrdiff_t>(at),
                                                v.begin() + static_cast<std::ptrdiff_t>(at + len));
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(pick(v.size())), slice.begin(), slice.end());
            }
            break;
        default:  // insert random bytes
            for (std::size_t i = 0, n = 1 + pick(16); i < n; ++i)
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(pick(v.size() + 1)),
                         static_cast<std::uint8_t>(pick(256)));
    }
}

TEST(ImageFuzz, RandomBytesNeverCrashAndFailAsErrors) {
    std::mt19937 rng(20240611);
    int failed = 0, tried = 0;
    for (int i = 0; i < 1000; ++i) {
        std::vector<std::uint8_t> input(std::uniform_int_distribution<std::size_t>(0, 2048)(rng));
        for (auto& b : input) b = static_cast<std::uint8_t>(rng());
        // Half of them carry a PNG signature, so libpng reads further than the first bytes.
        if (i % 2 == 0 && input.size() > 10) {
            const std::uint8_t sig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
            std::copy(std::begin(sig), std::end(sig), input.begin() + 2);
        }
        EXPECT_EQ(check_decoders(input), "") << "input " << i;
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
        if (input.size() <= 2) continue;
        ++tried;
        if (!decode_image(std::span(input).subspan(2), 16, 16)) ++failed;
    }
    EXPECT_EQ(failed, tried) << "random bytes are not a picture";
}

TEST(ImageFuzz, DamagedPicturesDecodeToTheAskedSizeOrFail) {
    std::mt19937 rng(77);
    for (const auto& seed : seeds()) {
        ASSERT_EQ(check_decoders(seed), "");
        ASSERT_TRUE(decode_image(std::span(seed).subspan(2), seed[0], seed[1]).has_value() ||
                    seed.size() < 60)  // the header-only PNG seed is meant to fail
            << "a seed must decode";
        for (int i = 0; i < 400; ++i) {
            std::vector<std::uint8_t> input = seed;
            for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) damage(input, rng);
            EXPECT_EQ(check_decoders(input), "") << "mutation " << i;
        }
    }
}

}  // namespace
}  // namespace kzo::ui
