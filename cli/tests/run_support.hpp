#pragma once
// Runs the command line in this process with a private IPC file and collects its output.

#include <sstream>
#include <string>
#include <vector>

#include "cli/runner.hpp"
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

}  // namespace kzo::cli::test
