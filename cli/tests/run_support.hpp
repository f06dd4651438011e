#pragma once
// Runs the command line in this process with a private IPC file and collects its output; or the program
// itself as a child, for the commands that start helpers of their own.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/runner.hpp"
#include "platform/runtime/process.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::cli::test {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

inline Outcome run(const std::vector<std::string>& args, const CliContext& context = {}) {
    kzo::testing::TempDir dir;
    std::ostringstream out, err;
    std::istringstream in;
    CommandIo io{out, err, in, dir.path() / "ipc.json"};
    int status = run_cli(args, context, io);
    return {status, out.str(), err.str()};
}

// What the program's command line printed as a child process; status -1 when it could not run.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// `kivodownloadmanager --cli ...` offscreen, with a data folder and a home of its own ("<name>-data",
// "<name>-home").
class ProgramCliTest : public ::testing::Test {
  protected:
    explicit ProgramCliTest(const std::string& name) : data_(name + "-data"), home_(name + "-home") {}

    CliRun run(std::vector<std::string> args) {
        platform::ProcessSpec spec;
        spec.program = (std::filesystem::path(KZO_BIN_DIR) / "kivodownloadmanager").string();
        args.insert(args.begin(), "--cli");
        spec.args = std::move(args);
        spec.environment = {
            {"KZO_DATA_DIR", data_.path().string()}, {"KZO_OFFSCREEN", "1"}, {"HOME", home_.path().string()}};
        spec.time_limit = std::chrono::seconds(120);
        auto result = platform::run_process(spec);
        if (!result) {
            ADD_FAILURE() << result.error().text;
            return {};
        }
        return {result->exit_code.value_or(-1), result->out, result->err};
    }

    kzo::testing::TempDir data_;
    kzo::testing::TempDir home_;
};

}  // namespace kzo::cli::test
