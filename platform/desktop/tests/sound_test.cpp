// Event sounds played by a real aplay: a sound plays to its end, a file aplay refuses fails quietly, a newer
// sound cuts off the one still playing, and the test mode plays nothing. aplay plays any bytes as raw
// sound, so the refused file is a WAV of a coding it does not decode; ALSA's null device takes a sound as
// fast as it is written, so the sound still playing goes to a file device on a FIFO that the test reads at
// the pace of a sound card.

#include "platform/desktop/sound.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>

#include "platform/files/tests/temp_folder.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;

// A mono 8 kHz 8-bit WAV of silence; `coding` 1 is PCM.
void write_wav(const fs::path& p, std::uint32_t samples, std::uint16_t coding = 1) {
    std::ofstream out(p, std::ios::binary);
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto u16 = [&](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>(v >> 8));
    };
    out << "RIFF";
    u32(36 + samples);
    out << "WAVEfmt ";
    u32(16);
    u16(coding);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    out << "data";
    u32(samples);
    for (std::uint32_t i = 0; i < samples; ++i) out.put(static_cast<char>(0x80));
}

bool aplay_installed() {
    ProcessSpec probe;
    probe.program = "aplay";
    probe.args = {"--version"};
    const auto result = run_process(probe);
    return result && result->succeeded();
}

SoundOptions null_device() {
    SoundOptions options;
    options.test_mode = false;
    options.players = {{"kzo-no-such-player", {}}, {"aplay", {"-q", "-D", "null"}}};
    return options;
}

TEST(Sound, PlaysOnTheNullDeviceAndFailsQuietly) {
    if (!aplay_installed()) GTEST_SKIP() << "alsa-utils is not installed (aplay)";
    test_helpers::TempFolder dir("kzo-sound");
    OwnedThreads owner;  // the players end before the folder goes
    write_wav(dir.path() / "done.wav", 800);
    write_wav(dir.path() / "adpcm.wav", 800, 2);
    struct Case {
        fs::path file;
        bool played;
    } cases[] = {
        {dir.path() / "done.wav", true},
        {dir.path() / "adpcm.wav", false},
        {dir.path() / "missing.wav", false},
    };
    for (const auto& c : cases) {
        const auto done = play_sound(owner, c.file, null_device());
        ASSERT_TRUE(done) << c.file;
        ASSERT_EQ(done->wait_for(std::chrono::seconds(20)), std::future_status::ready) << c.file;
        EXPECT_EQ(done->get(), c.played) << c.file;
    }
    SoundOptions test_mode = null_device();
    test_mode.test_mode = true;
    EXPECT_FALSE(play_sound(owner, dir.path() / "done.wav", test_mode)) << "the test mode starts nothing";
    EXPECT_FALSE(play_sound(owner, "", null_device()));
}

// Reads the FIFO at 8000 bytes a second, as a sound card takes 8 kHz 8-bit mono, until the writer goes or
// `stop` is set; the bytes read.
std::size_t read_like_a_sound_card(const fs::path& fifo, const std::atomic<bool>& stop) {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t total = 0;
    char buffer[800];
    while (!stop.load()) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 100) > 0 && (pfd.revents & POLLIN) != 0) {
            const auto n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) total += static_cast<std::size_t>(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } else if ((pfd.revents & POLLHUP) != 0 && total > 0) {
            break;
        }
    }
    ::close(fd);
    return total;
}

TEST(Sound, ANewerSoundCutsOffTheOneStillPlaying) {
    if (!aplay_installed()) GTEST_SKIP() << "alsa-utils is not installed (aplay)";
    test_helpers::TempFolder dir("kzo-sound");
    OwnedThreads owner;  // the players end before the folder goes
    write_wav(dir.path() / "long.wav", 8000 * 30);
    write_wav(dir.path() / "short.wav", 800);
    const auto fifo = dir.path() / "card";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> stop{false};
    std::size_t heard = 0;
    std::thread card([&] { heard = read_like_a_sound_card(fifo, stop); });
    SoundOptions paced = null_device();
    paced.players = {{"aplay", {"-q", "-D", "file:FILE=" + fifo.string() + ",FORMAT=raw"}}};
    const auto started = std::chrono::steady_clock::now();
    const auto first = play_sound(owner, dir.path() / "long.wav", paced);
    ASSERT_TRUE(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(first->wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "still playing";
    const auto second = play_sound(owner, dir.path() / "short.wav", null_device());
    ASSERT_TRUE(second);
    ASSERT_EQ(first->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(first->get()) << "cut off";
    ASSERT_EQ(second->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(second->get());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    stop.store(true);
    card.join();
    EXPECT_GT(heard, 0u) << "the long sound was playing";
    EXPECT_LT(heard, 8000u * 30u) << "and did not play to its end";
}

// The same rules with a stand-in player, which runs where no ALSA tools are installed: it plays a "long"
// file for 30 s, refuses a "broken" one, and the first program of the list is missing.
TEST(Sound, StandInPlayerIsCutOffByANewerSoundAndItsFailureIsQuiet) {
    OwnedThreads owner;
    SoundOptions options;
    options.test_mode = false;
    options.players = {
        {"kzo-no-such-player", {}},
        {"sh", {"-c", "case \"$1\" in *long*) exec sleep 30;; *broken*) exit 1;; esac", "sh"}}};
    const auto started = std::chrono::steady_clock::now();
    const auto first = play_sound(owner, "/nowhere/long.wav", options);
    ASSERT_TRUE(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto broken = play_sound(owner, "/nowhere/broken.wav", options);
    ASSERT_TRUE(broken);
    ASSERT_EQ(first->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(first->get()) << "cut off";
    ASSERT_EQ(broken->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(broken->get());
    const auto fine = play_sound(owner, "/nowhere/short.wav", options);
    ASSERT_TRUE(fine);
    ASSERT_EQ(fine->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(fine->get());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    options.players = {{"kzo-no-such-player", {}}};
    const auto none = play_sound(owner, "/nowhere/short.wav", options);
    ASSERT_TRUE(none);
    ASSERT_EQ(none->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(none->get()) << "no player: silence";
}

}  // namespace
}  // namespace kzo::platform
