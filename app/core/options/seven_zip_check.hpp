#pragma once
// The Archives page's check of a program the user picked as 7-Zip: run once without arguments on a thread
// of its own and accepted when it prints 7-Zip's usage line for its x command. Only a regular file we may
// run is started, with no input, a clean environment and in a process group of its own that is ended whole
// after 5 seconds, so a picked file that is no 7-Zip can neither wait for us nor outlive the check.

#include <chrono>
#include <filesystem>
#include <memory>

#include "app/core/helpers/jobs.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "app/core/view/options/tool_finds.hpp"

namespace kzo::app {

// The line of 7-Zip's usage text that tells its console program.
inline constexpr std::string_view kSevenZipUsageLine = "x : eXtract files with full paths";

// Whether `path` is 7-Zip's console program. Blocks up to `limit` and a little: never on the window thread.
bool is_seven_zip_console(const std::filesystem::path& path,
                          std::chrono::milliseconds limit = std::chrono::seconds(5));

// The thread body: the check's answer put into `slot`, which wakes the window.
void check_7zip_program(const std::filesystem::path& path, SevenZipCheckSlot& slot);

// Starts the check on a thread `threads` owns (and joins at shutdown). A thread that cannot start refuses
// the program at once, so the page never waits for ever.
void start_7zip_check(OwnedThreads& threads, std::filesystem::path path,
                      std::shared_ptr<SevenZipCheckSlot> slot);

}  // namespace kzo::app
