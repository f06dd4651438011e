#pragma once
// The console's two programs as a user runs them against a data folder of the test's own, in the C locale
// so that they speak English, and the endpoint file a running program leaves there naming a door that the
// test plays.

#include <unistd.h>

#include <string>
#include <vector>

#include "testing/fake_door.hpp"
#include "testing/headless_process.hpp"

namespace kzo::testing {

class ConsoleFixture : public ServerFixture {
  protected:
    explicit ConsoleFixture(const char* name) : ServerFixture(name) {}

    // `program` with these arguments (and `extra_env`), finding the program through KZO_DATA_DIR.
    platform::ProcessResult run(const std::string& program, std::vector<std::string> args,
                                const std::vector<std::string>& extra_env = {}) {
        std::vector<std::string> env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "LC_MESSAGES=C.UTF-8", "LANGUAGE="};
        add_environment(env, extra_env);
        return run_program(std::move(args), program, env);
    }
    platform::ProcessResult launcher(std::vector<std::string> args) {
        return run(kLauncher, std::move(args));
    }
    // The console program on its own: it sends every request itself.
    platform::ProcessResult console(std::vector<std::string> args) {
        args.insert(args.begin(), "--cli");
        return run(kConsole, std::move(args));
    }
    // ipc.json naming `door` as this process's, as the running program writes it.
    void publish(const FakeDoor& door) const { door.publish(data, own_pid()); }
    static std::uint32_t own_pid() { return static_cast<std::uint32_t>(::getpid()); }
};

}  // namespace kzo::testing
