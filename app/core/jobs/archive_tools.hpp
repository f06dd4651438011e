#pragma once
// The outside archive programs and the folder of in-place run records, as the extraction and archive-test
// jobs find them: the Options window's survey shows the same finds.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/desktop/test_hooks.hpp"

namespace kzo::app {

// The 7-Zip program: the test hook KZO_TEST_7ZIP when set ("" or "none" in any case: nothing, else that
// path, not looked for); the configured path (the program, or a folder holding 7zz, 7z or 7za); else 7zz,
// then 7z, then 7za, on PATH.
std::optional<std::filesystem::path> find_7zip(
    const std::string& configured, std::optional<std::string> hook = platform::test_hook("KZO_TEST_7ZIP"));
// HatchZip: the hook KZO_TEST_HATCHZIP as above, else the first "hatchzip" program on PATH.
std::optional<std::filesystem::path> find_hatchzip(
    std::optional<std::string> hook = platform::test_hook("KZO_TEST_HATCHZIP"));
// "hatchzip-runs" in the data folder; none without a data folder.
std::optional<std::filesystem::path> hatchzip_runs_folder();

}  // namespace kzo::app
