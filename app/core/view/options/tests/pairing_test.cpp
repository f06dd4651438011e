#include "app/core/view/options/pairing.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "ipc/answers.hpp"

namespace kzo::app {
namespace {

// The drawing's lines, each split into its characters.
std::vector<std::vector<std::string>> cells_of(const std::string& drawing) {
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> line;
    for (std::size_t i = 0; i < drawing.size();) {
        if (drawing[i] == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            ++i;
            continue;
        }
        const std::size_t n = drawing[i] == ' ' ? 1 : 3;  // the three block characters take 3 bytes
        line.push_back(drawing.substr(i, n));
        i += n;
    }
    EXPECT_TRUE(line.empty()) << "the drawing ends with a line feed";
    return lines;
}

TEST(DrawQrModules, MapsEachPairOfModuleRowsToOneLineWithAQuietBorder) {
    // A 3-module symbol: row 0 dark at column 0, row 1 dark at columns 0 and 1, row 2 dark at column 2.
    const std::set<std::pair<int, int>> dark = {{0, 0}, {1, 0}, {1, 1}, {2, 2}};
    auto lines = cells_of(draw_qr_modules(3, [&](int r, int c) { return dark.contains({r, c}); }));
    // Rows -2 .. 4 in pairs starting at -2, 0, 2, 4 minus one: (-2,-1), (0,1), (2,3).
    ASSERT_EQ(lines.size(), 4u);                                // ceil((3 + 4) / 2)
    for (const auto& line : lines) EXPECT_EQ(line.size(), 7u);  // 3 + 4 columns
    const std::string light = "\u2588", upper = "\u2584", lower = "\u2580";
    EXPECT_EQ(lines[0], std::vector<std::string>(7, light));
    EXPECT_EQ(lines[1], (std::vector<std::string>{light, light, " ", lower, light, light, light}));
    EXPECT_EQ(lines[2], (std::vector<std::string>{light, light, light, light, upper, light, light}));
    EXPECT_EQ(lines[3], std::vector<std::string>(7, light));
}

TEST(QrText, EncodesALinkAsAStandardSymbol) {
    auto drawing = qr_text("https://192.168.1.20:8463#pair=12345678");
    ASSERT_TRUE(drawing);
    auto lines = cells_of(*drawing);
    // The symbol's size follows its version: 17 + 4 * version modules.
    const std::size_t width = lines.front().size();
    const std::size_t size = width - 4;
    EXPECT_EQ((size - 17) % 4, 0u);
    EXPECT_EQ(lines.size(), (size + 4 + 1) / 2);
    for (const auto& line : lines) EXPECT_EQ(line.size(), width);
    // The finder pattern's dark top edge: module row 0 is the lower half of line 1, columns 0 to 6.
    for (std::size_t c = 2; c < 9; ++c) EXPECT_NE(lines[1][c], "\u2588") << c;
}

// Level M's byte capacity sets the version: 42 bytes fit version 3 (29 modules), 43 need version 4 (which
// the lowest level would not: it holds 53 in version 3).
TEST(QrSymbolM, TheSmallestVersionThatHoldsTheTextAtLevelM) {
    const std::string fits(42, 'a'), over(43, 'a');
    const auto small = qr_symbol_m(fits);
    const auto big = qr_symbol_m(over);
    ASSERT_TRUE(small && big);
    EXPECT_EQ(small->size, 29);
    EXPECT_EQ(big->size, 33);
    EXPECT_EQ(small->dark.size(), 29u * 29u);
    // The finder pattern's corner modules: dark ring, light ring, dark centre.
    EXPECT_TRUE(small->at(0, 0));
    EXPECT_FALSE(small->at(1, 1));
    EXPECT_TRUE(small->at(3, 3));
    EXPECT_FALSE(small->at(7, 7)) << "the separator";
    EXPECT_FALSE(qr_symbol_m(std::string(2400, 'a'))) << "beyond version 40";
}

class FakeRemote final : public RemoteControl {
  public:
    std::vector<std::string> addresses() const override { return urls; }
    std::string make_pairing_code() override {
        ++codes;
        return "12345678";
    }
    std::vector<std::string> urls;
    int codes = 0;
};

TEST(WritePairAnswer, RemoteOffWithoutServerOrAddress) {
    FakeRemote silent;
    for (RemoteControl* remote :
         {static_cast<RemoteControl*>(nullptr), static_cast<RemoteControl*>(&silent)}) {
        auto error = ipc::read_error_answer(write_pair_answer(remote));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, "remote-off");
        EXPECT_EQ(error->error, "the remote control isn't listening (Options → Remote)");
    }
    EXPECT_EQ(silent.codes, 0);
}

TEST(WritePairAnswer, PutsTheOverrideAddressFirstAndDrawsTheFirstLink) {
    FakeRemote remote;
    remote.urls = {"https://10.0.0.2:8463"};
    ::setenv("KZO_REMOTE_URL", "  https://phone.example.test  ", 1);
    std::string line = write_pair_answer(&remote);
    ::unsetenv("KZO_REMOTE_URL");
    auto answer = ipc::read_pair_answer(line);
    ASSERT_TRUE(answer) << line;
    EXPECT_EQ(answer->code, "12345678");
    EXPECT_EQ(answer->minutes, 10u);
    EXPECT_EQ(answer->urls,
              (std::vector<std::string>{"https://phone.example.test", "https://10.0.0.2:8463"}));
    EXPECT_EQ(answer->qr, *qr_text("https://phone.example.test#pair=12345678"));
    EXPECT_TRUE(line.starts_with(R"({"code":"12345678","minutes":10,"urls":[)")) << line;

    // An override that is not https is ignored.
    ::setenv("KZO_REMOTE_URL", "http://phone.example.test", 1);
    answer = ipc::read_pair_answer(write_pair_answer(&remote));
    ::unsetenv("KZO_REMOTE_URL");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->urls, remote.urls);
}

}  // namespace
}  // namespace kzo::app
