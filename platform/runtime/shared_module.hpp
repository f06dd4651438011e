#pragma once
// A shared module of this program's own, opened at run time: code that only a few commands need (and the
// libraries it brings) is loaded and paged in only when one of them runs. A module once opened stays for the
// life of the process (threads it started may still run at exit); a failure is the loader's text.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::platform {

// Where this program's module `file` is looked for, in order: beside the running program (a build tree),
// then in "../lib/kivodownloadmanager" from it (an installed tree).
std::vector<std::filesystem::path> module_places(std::string_view file);

// Opens the first of `places` that exists, binding all its references now, and returns the address of its
// symbol `name`. The error names the module and what the loader said.
std::expected<void*, std::string> open_module_symbol(const std::vector<std::filesystem::path>& places,
                                                     const char* name);

}  // namespace kzo::platform
