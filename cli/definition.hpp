#pragma once
// The command-line definition: the root with `--json` and 25 subcommands, parsed with the launcher's
// name as the program name, and read into a Cli record.

#include <expected>
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace kzo::cli {

inline constexpr const char* kLauncherName = "kivodownloadmanager-cli";
inline constexpr const char* kCliVersion = "1.0.1";

// Where a parse ended without a command: help or version (status 0, text for standard output), or a usage
// error (status 2, text for standard error; also the help when no argument was given).
struct ParseEnd {
    int status = 2;
    std::string out;
    std::string err;
};

// A parse: the command, or where it ended without one.
using ParsedCommandLine = std::expected<Cli, ParseEnd>;

// How the definition's help texts are made: in the active language, or as written, for a parse whose texts
// nobody sees (only a command it reads is used; a failed one is parsed again).
enum class DefinitionTexts { Translated, AsWritten };

// The arguments that follow the mode switch, without a program name.
ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments,
                                     DefinitionTexts texts = DefinitionTexts::Translated);

// Every description and help text the definition shows, in the active language, each once: what the
// catalogues must translate.
std::vector<std::string> definition_texts();

}  // namespace kzo::cli
