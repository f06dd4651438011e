#pragma once
// The headless program of a test that runs in a network namespace of its own
// (KZO_IN_FRESH_NETWORK_NAMESPACE): the lab's bridge made there (or left to a seeded swarm, which makes its
// own), the downloads folder, the server started and answering, the magnets nobody has, and what a failed
// check shows.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/headless_process.hpp"
#include "testing/netns.hpp"

namespace kzo::testing {

class LabServerFixture : public ServerFixture {
  protected:
    enum class Lab { Own, Swarms };  // Swarms: each seeded swarm of the test makes the lab
    explicit LabServerFixture(const char* name, Lab lab = Lab::Own) : ServerFixture(name), lab_(lab) {}

    // A subclass's own SetUp calls this first and returns when it skipped or failed (IsSkipped(),
    // HasFatalFailure()).
    void SetUp() override {
        KZO_SKIP_WITHOUT_NETNS();
        if (lab_ == Lab::Own) {
            auto made = NetLab::create();
            ASSERT_TRUE(made) << made.error();
            own_lab = std::move(*made);
        }
        std::filesystem::create_directories(downloads);
    }
    bool set_up_stopped() const { return IsSkipped() || HasFatalFailure(); }

    // The server started with `args` and `env` into `server`, once it answers requests.
    void start_answering(std::vector<std::string> args = {}, std::vector<std::string> env = {}) {
        auto started = start_server(std::move(args), std::move(env));
        ASSERT_TRUE(started) << started.error();
        server.emplace(std::move(*started));
        ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    }
    // The same with its automation switched on, as the console's "api on" does.
    void start_with_api(std::vector<std::string> args = {}) {
        ASSERT_NO_FATAL_FAILURE(start_answering(std::move(args)));
        ASSERT_EQ(line_of(cli({"api", "on"})), R"({"api":true})");
    }

    // Torrent number `n` (below 100), which nobody has, its hash beginning with `prefix` (four hex digits),
    // announced to the tracker at the lab's gateway on `tracker_port`.
    static std::string unseeded_magnet(std::string_view prefix, int n, std::uint16_t tracker_port) {
        const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
        return "magnet:?xt=urn:btih:" + std::string(prefix) + std::string(34, '0') + number + "&dn=nowhere" +
               std::to_string(n) + "&tr=http://" + kLabGateway + ":" + std::to_string(tracker_port) +
               "/announce";
    }

    // The list and the log, for a check that failed.
    std::string shown() { return line_of(cli({"status"})) + "\n" + log_text(); }

    std::unique_ptr<NetLab> own_lab;
    std::optional<ServerProcess> server;

  private:
    Lab lab_;
};

}  // namespace kzo::testing
