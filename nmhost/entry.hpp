#pragma once
// The host's command line: a browser start (the caller checked), or a registration command.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kzo::nmhost {

// True when the arguments name the program's own extension: the origin of an allowed Chromium extension
// first, or the Firefox add-on id second.
bool caller_allowed(const std::vector<std::string>& args);

// "refusing caller [\"a\", \"b\"]: not the Kivo Download Manager extension"
std::string refused_caller_text(const std::vector<std::string>& args);

// Why the host at `exe` must not be registered from where it is: a temporary folder (TMPDIR, TMP, TEMP,
// /tmp) or an archive program's extraction folder.
std::optional<std::string> refuse_temporary_folder(const std::filesystem::path& exe);

struct EntryResult {
    int status = 0;
    std::string out;
    std::string err;
    bool serve = false;  // a browser start: the message loop runs next
};

// Everything but the loop itself; `args` without the program's own name.
EntryResult choose_mode(const std::vector<std::string>& args);

int nmhost_main(int argc, char** argv);

}  // namespace kzo::nmhost
