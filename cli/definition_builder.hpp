#pragma once
// Inside the definition: the parser's objects of each subcommand, and reading their results by id.

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/definition.hpp"

namespace kzo::cli::detail {

// One subcommand as the parser holds it; `ids` maps each argument id to its option (hidden spellings
// have their own options, listed in `aliases`).
struct SubcommandParts {
    CLI::App* app = nullptr;
    std::map<std::string, CLI::Option*> ids;
    std::map<std::string, std::vector<CLI::Option*>> aliases;
};

// Throws the parser's own "excludes" error when an option is given under two of its spellings.
void check_spellings(const SubcommandParts& s);

// A text of the definition: in the active language, or as written.
std::string text(std::string_view english, DefinitionTexts texts);

// Adds the parser objects of each subcommand with their texts made as `texts` says.
class Builder {
  public:
    Builder(CLI::App& root, DefinitionTexts texts) : root_(root), texts_(texts) {}

    // Adds a subcommand (hidden ones are the old names that read as another).
    SubcommandParts& subcommand(const std::string& name, const std::string& description, bool hidden = false);

    // An option taking one value; `value_name` shows in help.
    CLI::Option* option(SubcommandParts& s, const std::string& id, const std::string& names,
                        const std::string& value_name, const std::string& help);
    // A positional argument shown under its value name.
    CLI::Option* positional(SubcommandParts& s, const std::string& id, const std::string& value_name,
                            const std::string& help);
    CLI::Option* flag(SubcommandParts& s, const std::string& id, const std::string& names,
                      const std::string& help);
    // Another spelling of an option, accepted but not listed.
    void hidden_alias(SubcommandParts& s, const std::string& id, const std::string& name);

    std::deque<SubcommandParts>& parts() { return parts_; }

  private:
    CLI::App& root_;
    DefinitionTexts texts_;
    std::deque<SubcommandParts> parts_;
};

// A validator from one of the value parsers: the refusal becomes the usage error's reason.
template <class F>
CLI::Validator value_check(F parse) {
    return CLI::Validator(
        [parse](std::string& text) -> std::string {
            auto r = parse(text);
            return r ? std::string() : r.error();
        },
        "", "");
}

// Reading one parsed subcommand.
class Matches {
  public:
    explicit Matches(const SubcommandParts& s) : s_(s) {}
    std::optional<std::string> one(const std::string& id) const;
    std::vector<std::string> all(const std::string& id) const;
    bool flag(const std::string& id) const;
    // Values that a default or a required mark guarantees.
    std::string must(const std::string& id) const;

  private:
    std::vector<CLI::Option*> options(const std::string& id) const;
    const SubcommandParts& s_;
};

// The value a parser already accepted while parsing.
template <class T>
T accepted(const std::expected<T, std::string>& r, const std::string& id) {
    if (!r) {
        std::fprintf(stderr, "Mismatch between definition and access of `%s`. %s\n", id.c_str(),
                     r.error().c_str());
        std::abort();
    }
    return *r;
}

// Adders, in the order of the listing.
void add_download_subcommand(Builder& b);     // get
void add_status_subcommand(Builder& b);       // status (and list)
void add_helper_subcommands(Builder& b);      // install-*, update-helpers
void add_media_subcommands(Builder& b);       // gallery-get, video-*, playlist-*
void add_torrent_subcommands(Builder& b);     // torrent-*
void add_automation_subcommands(Builder& b);  // pause .. api
void add_resume_subcommand(Builder& b);       // resume

// Readers by subcommand name (the canonical one); none when the name is not theirs.
std::optional<CliCommand> read_download_subcommand(const std::string& name, const Matches& m);
std::optional<CliCommand> read_tool_subcommand(const std::string& name, const Matches& m);
std::optional<CliCommand> read_automation_subcommand(const std::string& name, const Matches& m);

// Help texts several subcommands share.
extern const char* const kProxyHelp;
extern const char* const kRefererHelp;
extern const char* const kUserAgentHelp;
extern const char* const kCookieHelp;
extern const char* const kChecksumHelp;
extern const char* const kConnectionsHelp;
extern const char* const kDnsHelp;
extern const char* const kCategoryHelp;

std::optional<ProxyChoice> read_proxy(const Matches& m);
std::optional<std::uint64_t> read_u64(const Matches& m, const std::string& id);
std::uint64_t must_u64(const Matches& m, const std::string& id);

}  // namespace kzo::cli::detail
