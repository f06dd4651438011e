// Event sounds played by a real aplay on ALSA's null device: a sound plays to its end, a broken file fails
// quietly, a newer sound cuts off the one still playing, and the test mode plays nothing.

#include "platform/sound.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>

#include "platform/tests/temp_folder.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;

// A mono 8 kHz 8-bit WAV of silence.
void write_wav(const fs::path& p, std::uint32_t samples) {
    std::ofstream out(p, std::ios::binary);
    // WAV numbers are little-endian; writing them byte by byte makes the host's order irrelevant.
    // 800 goes out as 20 03 00 00.
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto u16 = [&](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>(v >> 8));
    };
    out << "RIFF";
    // This size counts what follows the field: 36 header bytes plus the data, so 836 for 800
    // samples in a file of 844 bytes.
    u32(36 + samples);
    out << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    out << "data";
    u32(samples);
    // 8-bit WAV samples are unsigned, so silence is the midpoint 0x80 and not 0.
    for (std::uint32_t i = 0; i < samples; ++i) out.put(static_cast<char>(0x80));
}

// Runs the program instead of looking for its file: a probe without a result and one that fails
// both count as not installed.
bool aplay_installed() {
    ProcessSpec probe;
    probe.program = "aplay";
    probe.args = {"--version"};
    const auto result = run_process(probe);
    return result && result->succeeded();
}

// The missing first player makes these tests also cover the step to the next entry of the list.
SoundOptions null_device() {
    SoundOptions options;
    options.test_mode = false;
    options.players = {{"kzo-no-such-player", {}}, {"aplay", {"-q", "-D", "null"}}};
    return options;
}

TEST(Sound, PlaysOnTheNullDeviceAndFailsQuietly) {
    if (!aplay_installed()) GTEST_SKIP() << "alsa-utils is not installed (aplay)";
    test_helpers::TempFolder dir("kzo-sound");
    // 800 samples at 8000 per second last 0.1 s.
    write_wav(dir.path() / "done.wav", 800);
    std::ofstream(dir.path() / "not a sound.wav") << "plain text";
    struct Case {
        fs::path file;
        bool played;
    } cases[] = {
        {dir.path() / "done.wav", true},
        {dir.path() / "not a sound.wav", false},
        {dir.path() / "missing.wav", false},
    };
    for (const auto& c : cases) {
        const auto done = play_sound(c.file, null_device());
        // A broken or missing file still gives a handle; the failure shows only in its result.
        ASSERT_TRUE(done) << c.file;
        // A bounded wait before get() turns a hang into a test failure.
        ASSERT_EQ(done->wait_for(std::chrono::seconds(20)), std::future_status::ready) << c.file;
        EXPECT_EQ(done->get(), c.played) << c.file;
    }
    SoundOptions test_mode = null_device();
    // Only this flag differs from the options that played the same file above, so the empty handle
    // is due to it.
    test_mode.test_mode = true;
    EXPECT_FALSE(play_sound(dir.path() / "done.wav", test_mode)) << "the test mode starts nothing";
    EXPECT_FALSE(play_sound("", null_device()));
}

TEST(Sound, ANewerSoundCutsOffTheOneStillPlaying) {
    if (!aplay_installed()) GTEST_SKIP() << "alsa-utils is not installed (aplay)";
    test_helpers::TempFolder dir("kzo-sound");
    // 240000 samples last 30 s, twice the limit checked at the end, so the test cannot pass by
    // letting the sound play out.
    write_wav(dir.path() / "long.wav", 8000 * 30);
    write_wav(dir.path() / "short.wav", 800);
    const auto started = std::chrono::steady_clock::now();
    const auto first = play_sound(dir.path() / "long.wav", null_device());
    ASSERT_TRUE(first);
    // Gives the first player time to start, so that a running sound is what gets cut off.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto second = play_sound(dir.path() / "short.wav", null_device());
    ASSERT_TRUE(second);
    ASSERT_EQ(first->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(first->get()) << "cut off";
    ASSERT_EQ(second->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(second->get());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

// The same rules with a stand-in player, which runs where no ALSA tools are installed: it plays a "long"
// file for 30 s, refuses a "broken" one, and the first program of the list is missing.
TEST(Sound, StandInPlayerIsCutOffByANewerSoundAndItsFailureIsQuiet) {
    SoundOptions options;
    options.test_mode = false;
    // After sh -c SCRIPT the next argument becomes $0, so the sound file that follows it is $1.
    // exec replaces the shell with sleep, so ending that one process ends the sleep too.
    options.players = {
        {"kzo-no-such-player", {}},
        {"sh", {"-c", "case \"$1\" in *long*) exec sleep 30;; *broken*) exit 1;; esac", "sh"}}};
    const auto started = std::chrono::steady_clock::now();
    const auto first = play_sound("/nowhere/long.wav", options);
    ASSERT_TRUE(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A sound that itself fails still cuts off the one before it.
    const auto broken = play_sound("/nowhere/broken.wav", options);
    ASSERT_TRUE(broken);
    ASSERT_EQ(first->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(first->get()) << "cut off";
    ASSERT_EQ(broken->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(broken->get());
    // This name matches neither pattern, so the script ends with status 0, which counts as played.
    const auto fine = play_sound("/nowhere/short.wav", options);
    ASSERT_TRUE(fine);
    ASSERT_EQ(fine->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(fine->get());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // With no player to start there is still a handle, whose result is false; the test mode gives
    // no handle.
    options.players = {{"kzo-no-such-player", {}}};
    const auto none = play_sound("/nowhere/short.wav", options);
    ASSERT_TRUE(none);
    ASSERT_EQ(none->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(none->get()) << "no player: silence";
}

}  // namespace
}  // namespace kzo::platform
