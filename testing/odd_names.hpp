#pragma once
// What a test puts at the name of a file the program writes (a symbolic link to a file outside, a named pipe,
// a folder) and the check of the program's own write there: it never waits, the file outside stays as it
// was, and the name ends as a private regular file of its own or the write says it failed.

#include <filesystem>
#include <functional>
#include <string>

namespace kzo::testing {

enum class OddName { Link, Pipe, Folder };

inline constexpr OddName kOddNames[] = {OddName::Link, OddName::Pipe, OddName::Folder};

std::string odd_name_label(OddName odd);

// A write's answer: "ok", or "failed: " and why (its error, or what it logged).
using OwnWrite = std::function<std::string()>;

// Puts `odd` at `name` (its folder made), pointing a link at a file beside `root`'s "outside" folder, then
// runs `write` in a child under a deadline and checks what it left. gtest failures name what went wrong.
void expect_safe_write_over(OddName odd, const std::filesystem::path& root, const std::filesystem::path& name,
                            const OwnWrite& write);

}  // namespace kzo::testing
