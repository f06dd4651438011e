// The Options window's small windows in the real program under a private X display: each opens from its
// page's button as a dialog window of its own, owned as the Options window is (by the main window it came
// from), and Escape closes it and leaves Options open. "Use another program..." on the Archives page refuses
// a stand-in that is no 7-Zip and takes Debian's 7zz, which OK saves; the Sounds page's Play hands the
// event's file to the desktop's player.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/load_at_start.hpp"
#include "testing/installed.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

// The X id (decimal, as xdotool prints it) of the window `id` is transient for; empty for none.
std::string owner_of(const kzo::testing::XvfbDisplay& display, const std::string& id) {
    const auto out = display.run("xprop", {"-id", id, "WM_TRANSIENT_FOR"});
    if (!out) return {};
    const auto at = out->find("window id # ");
    if (at == std::string::npos) return {};
    return std::to_string(std::strtoul(out->c_str() + at + 12, nullptr, 16));
}

void write_script(const std::filesystem::path& file, const std::string& body) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// A short silent WAV: 8 kHz, 8-bit mono, 800 samples.
void write_wav(const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [&](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xff));
        out.put(static_cast<char>(v >> 8));
    };
    constexpr std::uint32_t kSamples = 800;
    out << "RIFF";
    u32(36 + kSamples);
    out << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    out << "data";
    u32(kSamples);
    for (std::uint32_t i = 0; i < kSamples; ++i) out.put(static_cast<char>(0x80));
}

class OptionsWindows : public WindowProgram {
  protected:
    // The program, its Options window shown on `page` ("options:archives" ...) and in front; its X id.
    std::string open_options(kzo::testing::ServerProcess& program, const std::string& page) {
        send_show(data / "ipc.json", page);
        EXPECT_TRUE(wait_for_window(kOptionsTitle, true, 30s)) << program.log();
        const auto ids = windows_titled(kOptionsTitle, true);
        if (ids.empty()) return {};
        EXPECT_TRUE(display->run("xdotool", {"windowactivate", "--sync", ids.front()}));
        return ids.front();
    }
    bool shows(const std::string& window, const std::string& node) {
        return eventually([&] { return middle_of(window, node).has_value(); }, 30s, 100ms);
    }
};

TEST_F(OptionsWindows, EachSmallWindowOpensOnItsOwnOverOptionsAndEscapeClosesOnlyIt) {
    struct Case {
        const char* page;
        const char* button;
        const char* title;
    };
    const Case cases[] = {
        {"options", "button \"Keys...\"", "Keys"},
        {"options", "button \"Customize KZO Download panels in browsers\"", "Download panels"},
        {"options:downloads", "button \"Edit...\"", "Download progress dialog"},
        {"options:types", "button \"Edit list ...\"", "Addresses left to the browser"},
        {"options:archives", "button \"Archive passwords...\"", "Archive passwords"},
    };
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    // Opened from the main window in front, so Options and each window over it are owned by the main one.
    ASSERT_TRUE(wait_for_window(kTitle, true, 30s)) << program->log();
    const std::string main = windows_titled(kTitle, true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", main}));
    for (const Case& c : cases) {
        const std::string options = open_options(*program, c.page);
        ASSERT_FALSE(options.empty());
        ASSERT_TRUE(shows("options", c.button)) << c.title << "\n" << access("options");
        ASSERT_TRUE(click_node("options", options, c.button));
        ASSERT_TRUE(wait_for_window(c.title, true, 30s)) << c.title << "\n" << program->log();
        const std::string id = windows_titled(c.title, true).front();
        EXPECT_NE(id, options) << c.title << ": a window of its own";
        const auto type = display->run("xprop", {"-id", id, "_NET_WM_WINDOW_TYPE"});
        ASSERT_TRUE(type);
        EXPECT_NE(type->find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << c.title << ": " << *type;
        EXPECT_EQ(owner_of(*display, options), main) << c.title;
        EXPECT_EQ(owner_of(*display, id), main)
            << c.title << ": owned as Options is: "
            << display->run("xprop", {"-id", id, "WM_TRANSIENT_FOR"}).value_or("(xprop failed)");
        ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
        ASSERT_TRUE(display->run("xdotool", {"key", "Escape"}));
        EXPECT_TRUE(eventually([&] { return windows_titled(c.title, true).empty(); }, 30s, 100ms)) << c.title;
        EXPECT_FALSE(windows_titled(kOptionsTitle, true).empty()) << c.title << ": Options stays open";
    }
    exit_program(*program);
}

// The desktop's chooser answers a stand-in first (it leaves a mark when run and prints something else),
// then Debian's 7zz: the first is refused and the button offers another pick, the second is taken.
TEST_F(OptionsWindows, APickedStandInIsRefusedAnd7zzIsTakenAndSaved) {
    const std::filesystem::path seven("/usr/bin/7zz");
    KZO_SKIP_IF_MISSING(seven, "7zip");
    const std::filesystem::path tools = home.path() / "tools";
    const std::filesystem::path mark = tools / "ran";
    write_script(tools / "not-7zip", "echo 'x : extract' ; touch '" + mark.string() + "'\n");
    std::ofstream(tools / "answers") << (tools / "not-7zip").string() << "\n" << seven.string() << "\n";
    const std::filesystem::path count = tools / "count";
    write_script(tools / "chooser", "n=$(cat '" + count.string() +
                                        "' 2>/dev/null || echo 0)\nn=$((n+1))\necho $n > '" + count.string() +
                                        "'\nsed -n \"${n}p\" '" + (tools / "answers").string() + "'\n");
    const auto asked = [&] { return platform::read_file(count).value_or(""); };
    auto program = start({}, {"KZO_TEST_FILE_CHOOSER=" + (tools / "chooser").string(), "KZO_TEST_7ZIP=none"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    const std::string options = open_options(*program, "options:archives");
    ASSERT_FALSE(options.empty());
    const std::string other = "button \"Use another program...\"";
    ASSERT_TRUE(shows("options", other)) << access("options");
    ASSERT_TRUE(click_node("options", options, other));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(mark); }, 30s, 100ms)) << "the check ran it";
    // The refusal keeps the button's offer; a moment for the check's answer to be drawn.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(shows("options", other)) << access("options");
    EXPECT_EQ(line_with(access("options"), other).find("disabled"), std::string::npos) << access("options");
    ASSERT_TRUE(click_node("options", options, other));
    ASSERT_TRUE(eventually([&] { return asked() == "2\n"; }, 30s, 100ms)) << "asked again: " << asked();
    ASSERT_TRUE(shows("options", "button \"Find 7-Zip automatically\"")) << access("options");
    ASSERT_TRUE(click_node("options", options, "button \"OK\""));
    ASSERT_TRUE(eventually([&] { return windows_titled(kOptionsTitle, true).empty(); }, 30s, 100ms));
    exit_program(*program);
    const std::optional<model::Settings> saved = model::load_settings_at_start(data / "downloads.json");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->seven_zip_path, seven.string());
}

// A "paplay" of the test's own on PATH records what it is asked to play; the test mode lets sounds play
// through the hook KZO_TEST_SOUNDS.
TEST_F(OptionsWindows, PlayOnTheSoundsPageHandsTheEventsFileToThePlayer) {
    const std::filesystem::path bin = home.path() / "bin";
    const std::filesystem::path record = home.path() / "played.txt";
    write_script(bin / "paplay", "for a in \"$@\"; do echo \"$a\"; done >> '" + record.string() + "'\n");
    const std::filesystem::path wav = home.path() / "done sound.wav";
    write_wav(wav);
    model::Settings settings = model::default_settings();
    settings.sounds[0] = {true, wav.string()};
    write_list(data, settings);
    const char* path = std::getenv("PATH");
    auto program = start({}, {"PATH=" + bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"),
                              "KZO_TEST_SOUNDS=play"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    const std::string options = open_options(*program, "options:sounds");
    ASSERT_FALSE(options.empty());
    const std::string row = "list-item \"Download complete\"";
    ASSERT_TRUE(shows("options", row)) << access("options");
    ASSERT_TRUE(click_node("options", options, row));
    const std::string play = "button \"Play\"";
    ASSERT_TRUE(eventually(
        [&] {
            const std::string line = line_with(access("options"), play);
            return !line.empty() && line.find("disabled") == std::string::npos;
        },
        30s, 100ms))
        << access("options");
    ASSERT_TRUE(click_node("options", options, play));
    EXPECT_TRUE(eventually([&] { return platform::read_file(record).value_or("") == wav.string() + "\n"; },
                           30s, 100ms))
        << platform::read_file(record).value_or("(nothing played)") << "\n"
        << program->log();
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
