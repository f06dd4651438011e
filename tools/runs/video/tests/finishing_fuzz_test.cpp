// Random and cut-off input for the readers of the finishing steps: none may crash or read past its data
// (the sanitizer build checks the second).

#include <gtest/gtest.h>

#include <random>

#include "platform/secrets/seal.hpp"
#include "tools/runs/format_info.hpp"
#include "tools/runs/made_file.hpp"
#include "tools/runs/media_probe.hpp"
#include "tools/runs/recordings.hpp"
#include "tools/runs/video/covers.hpp"

namespace kzo::tools {
namespace {

// Fills up from start with random bytes to exactly size. A size below the start's length cuts it,
// so size 5 with the 16-byte PNG start gives its first five bytes.
std::string random_bytes(std::mt19937& random, std::size_t size, std::string_view start) {
    std::string bytes(start);
    std::uniform_int_distribution<int> byte(0, 255);
    while (bytes.size() < size) bytes += static_cast<char>(byte(random));
    return bytes.substr(0, size);
}

TEST(FinishingFuzz, ReadersTakeAnyBytes) {
    // The fixed seed makes a failing round come back on the next run with the same standard
    // library.
    std::mt19937 random(20261228);
    // Known openings take the readers past their first check and into deeper parsing. There must
    // be ten of them to match the remainder below, which gives each one 300 of the 3000 rounds.
    const std::string_view starts[] = {"",
                                       "ID3",
                                       std::string_view("\xFF\xD8\xFF", 3),
                                       std::string_view("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16),
                                       "RIFF",
                                       "GIF8",
                                       std::string_view("\x47", 1),
                                       "JQVJ {",
                                       "{\"streams\":[",
                                       "rr1---sn-"};
    std::uniform_int_distribution<std::size_t> length(0, 700);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes =
            random_bytes(random, length(random), starts[static_cast<std::size_t>(round) % 10]);
        (void)sniff_media_kind(bytes);
        PictureKind kind = picture_kind(bytes);
        std::string block = cover_picture_block(bytes, kind == PictureKind::Png);
        auto decoded = platform::base64_decode(block);
        ASSERT_TRUE(decoded);
        // Eight four-byte numbers and the 10 letters of "image/jpeg" make 42, and "image/png" is
        // one shorter. For 100 bytes the block is thus 142 or 141 long, whatever they hold.
        ASSERT_EQ(decoded->size(), 42 + bytes.size() - (kind == PictureKind::Png ? 1 : 0));
        (void)cover_metadata_file(bytes);
        (void)read_durations(bytes, bytes);
        (void)read_codecs(bytes);
        (void)read_formats_json(bytes);
        (void)media_server_hosts(bytes);
        (void)host_of(bytes);
    }
}

}  // namespace
}  // namespace kzo::tools
