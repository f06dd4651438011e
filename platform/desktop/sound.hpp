#pragma once
// Event sounds: a sound file played by the desktop's sound server (paplay), else by ALSA (aplay), on a
// thread named "sound". One sound at a time: a newer one stops the one still playing. Failures are silent:
// a missing or unplayable file plays nothing and tells nobody. In the off-screen test mode nothing plays
// and no thread starts, unless the test hook KZO_TEST_SOUNDS is "play".

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/owned_threads.hpp"
#include "platform/runtime/process.hpp"

namespace kzo::platform {

struct SoundPlayer {
    std::string program;
    std::vector<std::string> args;  // before the file
};

struct SoundOptions {
    std::optional<bool> test_mode;  // none: offscreen_test_mode()
    // Tried in order; the first that can be started plays.
    std::vector<SoundPlayer> players = {{"paplay", {}}, {"aplay", {"-q"}}};
    std::vector<EnvChange> environment;
};

// None when nothing was started (the test mode, an empty path); else true once the sound played to its end.
// `owner` keeps the player's thread and joins it.
std::optional<std::shared_future<bool>> play_sound(OwnedThreads& owner, const std::filesystem::path& file,
                                                   const SoundOptions& options = {});

}  // namespace kzo::platform
