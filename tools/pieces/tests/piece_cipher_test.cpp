/*
 * Checks piece decryption against the openssl command line tool, so that the expected bytes come
 * from an independent implementation. The helpers write clear bytes to a temporary directory,
 * encrypt them there and read the result back. The tests cover round trips, how padding is
 * removed, and input that must be refused; the first two are skipped where openssl isn't
 * installed.
 */
#include "tools/pieces/piece_cipher.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::tools {
namespace {

using Block = std::array<std::uint8_t, 16>;
const Block kKey{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

// Two digits per byte with leading zeros, the form that openssl expects for -K and -iv.
std::string hex(const Block& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Encrypts with openssl enc, the way a server prepares its pieces: PKCS#7 padding on, or off for whole
// blocks.
std::vector<std::uint8_t> encrypted(const std::vector<std::uint8_t>& clear, const Block& iv, bool pad) {
    testing::TempDir dir("cipher");
    {
        // The inner block closes the stream, which flushes the file before openssl reads it.
        std::ofstream out(dir.path() / "clear", std::ios::binary);
        out.write(reinterpret_cast<const char*>(clear.data()), static_cast<std::streamsize>(clear.size()));
    }
    std::vector<std::string> args{"enc",   "-aes-128-cbc", "-K",    hex(kKey), "-iv",
                                  hex(iv), "-in",          "clear", "-out",    "sealed"};
    // Without padding openssl accepts whole blocks only, so clear must then be a multiple of 16
    // bytes.
    if (!pad) args.push_back("-nopad");
    const testing::ToolRun run = testing::run_tool("/usr/bin/openssl", args, dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return read_bytes(dir.path() / "sealed");
}

TEST(PieceCipher, DecryptsWhatOpensslEncrypts) {
    KZO_SKIP_IF_MISSING("/usr/bin/openssl", "openssl");
    Block sequence_iv{};
    sequence_iv[15] = 7;
    const Block explicit_iv{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    for (const Block& iv : {sequence_iv, explicit_iv}) {
        // Sizes on both sides of a block's end. At 16 and 4096 the padding is a whole extra block;
        // 188 * 50 is 9400, which ends in half a block.
        for (std::size_t size : {1u, 15u, 16u, 4096u, 188u * 50u}) {
            std::vector<std::uint8_t> clear(size);
            for (std::size_t i = 0; i < size; ++i) clear[i] = static_cast<std::uint8_t>(i * 31 + 7);
            std::vector<std::uint8_t> data = encrypted(clear, iv, true);
            ASSERT_TRUE(decrypt_piece_data(data, kKey, iv)) << size;
            EXPECT_EQ(data, clear) << size;
        }
    }
}

// The data is encrypted unpadded, so its own last byte is read as the padding length. 0x05 cuts 5
// bytes, giving 4091, although the bytes before it are 0xaa. 0x00 and 0x20 lie outside 1 to 16 and
// cut nothing.
TEST(PieceCipher, PaddingIsReadFromTheLastByteOnly) {
    KZO_SKIP_IF_MISSING("/usr/bin/openssl", "openssl");
    const Block iv{};
    const std::pair<std::uint8_t, std::size_t> cases[] = {
        {0x05, 4091}, {0x00, 4096}, {0x20, 4096}, {0x10, 4080}, {0x01, 4095}};
    for (const auto& [last, kept] : cases) {
        std::vector<std::uint8_t> clear(4096, 0xaa);
        clear.back() = last;
        std::vector<std::uint8_t> data = encrypted(clear, iv, false);
        ASSERT_EQ(data.size(), 4096u);
        ASSERT_TRUE(decrypt_piece_data(data, kKey, iv));
        EXPECT_EQ(data.size(), kept) << int(last);
    }
}

TEST(PieceCipher, RefusesPiecesThatAreNotWholeBlocks) {
    // 17 and 4001 are each one byte over a whole number of blocks; empty data is refused too.
    for (std::size_t size : {0u, 4001u, 17u}) {
        std::vector<std::uint8_t> data(size, 1);
        const auto result = decrypt_piece_data(data, kKey, Block{});
        ASSERT_FALSE(result) << size;
        EXPECT_EQ(transfer_failure_text({result.error()}), "the piece can't be decrypted");
        EXPECT_EQ(data.size(), size) << "nothing changed";
    }
    EXPECT_EQ(transfer_failure_text({key_from_answer(std::vector<std::uint8_t>(32)).error()}),
              "the key is 32 bytes, not 16");
    EXPECT_EQ(transfer_failure_text({key_from_answer(std::vector<std::uint8_t>(0)).error()}),
              "the key is 0 bytes, not 16");
    EXPECT_EQ(*key_from_answer(std::vector<std::uint8_t>(kKey.begin(), kKey.end())), kKey);
}

}  // namespace
}  // namespace kzo::tools
