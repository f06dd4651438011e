#pragma once
// What a program answers before its own parts are wired in: its version and its usage line.

namespace kzo::platform {

// Prints "<program> <version>" for --version / -V (status 0), the usage line (already translated) and then
// `help`, when given, for --help (status 0) and, for anything else, the usage line on standard error
// (status 2).
int answer_version_or_usage(const char* program, const char* usage_line, int argc, char** argv,
                            const char* help = nullptr);

}  // namespace kzo::platform
