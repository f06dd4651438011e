#pragma once
// The program as a portable copy for a test: a hard link to it (a copy where the test's folder lies on
// another file system) in a folder of the test's own, with the writable "data" folder beside it that makes a
// copy portable. The program finds its data folder there when neither KZO_DATA_DIR nor --data names one.

#include <filesystem>
#include <string>
#include <system_error>

#include "testing/headless_process.hpp"

namespace kzo::testing {

struct PortableCopy {
    std::filesystem::path folder;
    std::filesystem::path program = folder / "kivodownloadmanager";
    std::filesystem::path data = folder / "data";

    // Empty when the copy is made, else why not.
    std::string make() const {
        std::error_code ec;
        std::filesystem::create_directories(data, ec);
        if (ec) return "no folder " + data.string() + ": " + ec.message();
        std::filesystem::create_hard_link(kProgram, program, ec);
        if (ec) std::filesystem::copy_file(kProgram, program, ec);
        if (ec) return "no program at " + program.string() + ": " + ec.message();
        return {};
    }
};

}  // namespace kzo::testing
