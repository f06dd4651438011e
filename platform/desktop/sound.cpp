#include "platform/desktop/sound.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/desktop/open_address.hpp"
#include "platform/desktop/test_hooks.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::platform {

namespace {

// The player now sounding, stopped by the next sound.
struct Playing {
    std::mutex mutex;
    std::uint64_t generation = 0;
    std::optional<Process> process;
};

Playing& playing() {
    static Playing p;
    return p;
}

// Starts the first player there is; stops the one before it under the same lock, so two sounds never
// overlap.
std::optional<std::uint64_t> start_player(const std::filesystem::path& file, const SoundOptions& options) {
    Playing& p = playing();
    std::lock_guard lock(p.mutex);
    if (p.process) p.process->kill();
    p.process.reset();
    for (const SoundPlayer& player : options.players) {
        ProcessSpec spec;
        spec.program = player.program;
        spec.args = player.args;
        spec.args.push_back(file.string());
        spec.environment = options.environment;
        spec.stdout_mode = OutputMode::Discard;
        spec.stderr_mode = OutputMode::Discard;
        auto started = Process::start(std::move(spec));
        if (!started) continue;
        p.process.emplace(std::move(*started));
        return ++p.generation;
    }
    return std::nullopt;
}

bool wait_for_player(std::uint64_t generation) {
    Playing& p = playing();
    while (true) {
        {
            std::lock_guard lock(p.mutex);
            if (p.generation != generation || !p.process) return false;  // cut off by a newer sound
            if (p.process->wait_for(std::chrono::milliseconds(0))) {
                const auto result = p.process->wait();
                p.process.reset();
                return result && result->succeeded();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The test mode is silent unless its hook KZO_TEST_SOUNDS says "play": then the players on PATH play.
bool silenced(const SoundOptions& options) {
    if (options.test_mode) return *options.test_mode;
    return offscreen_test_mode() && test_hook("KZO_TEST_SOUNDS") != "play";
}

}  // namespace

std::optional<std::shared_future<bool>> play_sound(OwnedThreads& owner, const std::filesystem::path& file,
                                                   const SoundOptions& options) {
    if (silenced(options) || file.empty()) return std::nullopt;
    auto promise = std::make_shared<std::promise<bool>>();
    std::shared_future<bool> done = promise->get_future().share();
    spawn_named(owner, "sound", [file, options, promise] {
        const auto generation = start_player(file, options);
        promise->set_value(generation && wait_for_player(*generation));
    });
    return done;
}

}  // namespace kzo::platform
