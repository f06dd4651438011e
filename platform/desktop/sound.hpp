#pragma once
// Event sounds: a sound file played by the desktop's sound server (paplay), else by ALSA (aplay), on a
// thread named "sound". One sound at a time: a newer ask stops the one still playing; the sounds of one ask
// play one after the other, each to its end (two events of one moment are both heard). Failures are silent:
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
// The files in order on one thread, each after the one before has ended; a newer ask cuts off the rest.
// None when nothing was started (the test mode, no file that is not empty); true once all played to their
// end. A file that fails to play is passed over.
std::optional<std::shared_future<bool>> play_sounds(OwnedThreads& owner,
                                                    std::vector<std::filesystem::path> files,
                                                    const SoundOptions& options = {});

}  // namespace kzo::platform
