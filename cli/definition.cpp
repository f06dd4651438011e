/*
 * Builds the parser, runs it over the arguments and turns the outcome into either a command record
 * or the texts and status to end with. `Builder` adds options to a subcommand and files each under
 * an id; `Matches` later finds the values by the same ids, so the adding and the reading functions
 * must agree on them. `Definition` ties the parser to those id tables for the length of one parse.
 * The order in `parse_command_line` matters: parse, then compare spellings, then read.
 * `definition_texts` builds the same definitions without parsing, to collect what they display.
 */
#include "cli/definition.hpp"

#include <algorithm>
#include <sstream>

#include "cli/definition_builder.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/files/help_site.hpp"

namespace kzo::cli {
namespace detail {

// The English text is itself the look-up key for the translation, so rewording a description here
// also means a new entry in the catalogues.
std::string text(std::string_view english, DefinitionTexts texts) {
    return std::string(texts == DefinitionTexts::Translated ? i18n::translate(english) : english);
}

// Returns a reference into the builder's own list, which callers use at once to hang options on.
// The `app` pointer in it belongs to the root parser.
SubcommandParts& Builder::subcommand(const std::string& name, const std::string& description, bool hidden) {
    CLI::App* app = root_.add_subcommand(name, text(description, texts_));
    app->fallthrough();  // `--json` stands anywhere among a subcommand's arguments
    // An empty group name keeps the subcommand out of the help listing while it still parses like
    // the others.
    if (hidden) app->group("");
    parts_.push_back(SubcommandParts{app, {}, {}});
    return parts_.back();
}

// An option with one value that may be given once. Callers chain further rules, such as `check` or
// `required`, onto the returned pointer.
CLI::Option* Builder::option(SubcommandParts& s, const std::string& id, const std::string& names,
                             const std::string& value_name, const std::string& help) {
    const std::string shown = text(help, texts_);
    CLI::Option* o = s.app->add_option(names, shown);
    // One occurrence takes one value, so in `add -o folder URL` the last word is left for the
    // positional. A second `-o` is refused instead of silently replacing the first.
    o->type_name(value_name)->multi_option_policy(CLI::MultiOptionPolicy::Throw)->allow_extra_args(false);
    s.ids[id] = o;
    return o;
}

// The value name doubles as the parser's name for the argument; code reads it by `id`. A caller
// that accepts several values has to replace the policy set here, as the `ids` argument does.
CLI::Option* Builder::positional(SubcommandParts& s, const std::string& id, const std::string& value_name,
                                 const std::string& help) {
    const std::string shown = text(help, texts_);
    CLI::Option* o = s.app->add_option(value_name, shown);
    o->type_name("")->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    s.ids[id] = o;
    return o;
}

CLI::Option* Builder::flag(SubcommandParts& s, const std::string& id, const std::string& names,
                           const std::string& help) {
    const std::string shown = text(help, texts_);
    CLI::Option* o = s.app->add_flag(names, shown);
    // A written value such as `--later=false` is refused, which lets `Matches::flag` treat a count
    // above zero as "on". Repeating the flag is an error too.
    o->disable_flag_override()->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    s.ids[id] = o;
    return o;
}

// The main option must already be registered under `id`, or `at` throws. The alias gets the main
// option's value name and its one-value rules; a `check` set on the main option is not carried
// over.
void Builder::hidden_alias(SubcommandParts& s, const std::string& id, const std::string& name) {
    CLI::Option* main = s.ids.at(id);
    CLI::Option* o = s.app->add_option(name, "");
    o->type_name(main->get_type_name())
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->allow_extra_args(false);
    o->group("");
    // One value under either spelling, as for a single option: checked after the parse
    // (`check_spellings`), since the parser names a hidden option with an empty text.
    s.aliases[id].push_back(o);
}

// Refuses two spellings of one option in the same call, for example `--referer A --referrer B`.
// The same spelling given twice has already been refused by the parser through the Throw policy.
// Subcommands that were not used pass, since their counts are zero.
void check_spellings(const SubcommandParts& s) {
    for (const auto& [id, aliases] : s.aliases) {
        const CLI::Option* main = s.ids.at(id);
        for (const CLI::Option* alias : aliases) {
            if (alias->count() == 0) continue;
            // The parser stores long names without their dashes, so they are put back for the
            // message.
            const std::string spelling = "--" + alias->get_lnames().front();
            if (main->count() > 0) throw CLI::ExcludesError(main->get_name(), spelling);
            for (const CLI::Option* other : aliases)
                if (other != alias && other->count() > 0)
                    throw CLI::ExcludesError(spelling, "--" + other->get_lnames().front());
        }
    }
}

// The main option comes first and its aliases after it; `flag` and `must` rely on that when they
// take `front()`. An id that was never registered is a programming mistake, not bad input, so the
// process aborts.
std::vector<CLI::Option*> Matches::options(const std::string& id) const {
    auto it = s_.ids.find(id);
    if (it == s_.ids.end()) {
        std::fprintf(stderr, "Mismatch between definition and access of `%s`. no such argument\n",
                     id.c_str());
        std::abort();
    }
    std::vector<CLI::Option*> out{it->second};
    if (auto a = s_.aliases.find(id); a != s_.aliases.end())
        out.insert(out.end(), a->second.begin(), a->second.end());
    return out;
}

// Gives the value under whichever spelling was used, or none when the option was left out. After
// `check_spellings` at most one spelling can hold a value, so the search order does not change the
// answer.
std::optional<std::string> Matches::one(const std::string& id) const {
    for (CLI::Option* o : options(id))
        if (o->count() > 0 && !o->results().empty()) return o->results().back();
    return std::nullopt;
}

// Values keep their order within one spelling; those of an alias would follow the main option's,
// whatever their place on the command line.
std::vector<std::string> Matches::all(const std::string& id) const {
    std::vector<std::string> out;
    for (CLI::Option* o : options(id))
        if (o->count() > 0) out.insert(out.end(), o->results().begin(), o->results().end());
    return out;
}

bool Matches::flag(const std::string& id) const {
    return options(id).front()->count() > 0;
}

// Meant for arguments the definition marks as required or gives a default: the parser then rejects
// a missing one before this runs. With neither a value nor a default the process aborts.
std::string Matches::must(const std::string& id) const {
    if (auto v = one(id)) return *v;
    CLI::Option* o = options(id).front();
    if (!o->get_default_str().empty()) return o->get_default_str();
    std::fprintf(stderr, "the following required argument was not provided: %s\n", id.c_str());
    std::abort();
}

// None means the option was not given, which the caller can tell apart from any choice the user
// wrote.
std::optional<ProxyChoice> read_proxy(const Matches& m) {
    if (auto v = m.one("proxy")) return accepted(parse_proxy_arg(*v), "proxy");
    return std::nullopt;
}

std::optional<std::uint64_t> read_u64(const Matches& m, const std::string& id) {
    if (auto v = m.one(id)) return accepted(parse_count_arg(*v), id);
    return std::nullopt;
}

std::uint64_t must_u64(const Matches& m, const std::string& id) {
    return accepted(parse_count_arg(m.must(id)), id);
}

}  // namespace detail

namespace {

constexpr const char* kAbout = "Kivo Download Manager command line";
constexpr const char* kLongAbout =
    "Kivo Download Manager command line: downloads, videos and torrents without the window, and the running "
    "app's automation API.";
constexpr const char* kJsonHelp =
    "Print JSON for programs: one object per line (`progress` events, then `done`, `paused` or `stopped`, "
    "for a "
    "download; one object for a question), `{\"error\": …}` on failure";

// The long description ends with the web address of the command-line guide.
std::string long_description(const DefinitionTexts& texts) {
    // The page address is filled in after translation, so the catalogue holds the constant text
    // `Guide: {page}` and a translator may move the placeholder within the sentence.
    return detail::text(kLongAbout, texts) + " " +
           i18n::format_named(detail::text("Guide: {page}", texts),
                              {{"page", platform::help_site_page("command-line.html")}});
}

// The deepest subcommand the parse reached, for the usage line of an error.
const CLI::App* failed_app(const CLI::App* root) {
    // Without a filter `get_subcommands` lists just the subcommands met in this parse, so the walk
    // stops at the root when none was recognised.
    const CLI::App* at = root;
    for (;;) {
        auto subs = at->get_subcommands();
        if (subs.empty()) return at;
        at = subs.front();
    }
}

// Installed as the root's failure message, so the parser calls it for errors and not for help or
// version. For a bad option of `add` the usage line names `kivodownloadmanager-cli add`; with no
// subcommand it names the program alone.
std::string usage_error(const CLI::App* root, const CLI::Error& e) {
    const CLI::App* app = failed_app(root);
    std::string name = app == root ? root->get_name() : root->get_name() + " " + app->get_name();
    std::string usage = CLI::Formatter().make_usage(app, name);
    while (!usage.empty() && usage.back() == '\n') usage.pop_back();
    // The parser's own message and usage line stay as the parser writes them.
    std::string out = i18n::format_named(i18n::translate("error: {message}"), {{"message", e.what()}});
    out += "\n\n" + usage;
    // Adds a plain usage line when neither the message nor the formatter's text contains one.
    if (out.find("Usage:") == std::string::npos) out += "\nUsage: " + name;
    return out + "\n\n" + std::string(i18n::translate("For more information, try '--help'.")) + "\n";
}

// Holds the parser and the id tables together: the pointers in `parts` lead to objects owned by
// `root`, so they must not outlive it.
struct Definition {
    CLI::App root;
    std::deque<detail::SubcommandParts> parts;

    Definition(bool long_about, DefinitionTexts texts)
        : root(long_about ? long_description(texts) : detail::text(kAbout, texts), kLauncherName) {
        // Subcommands take their help flag's text from the root when they are added.
        root.set_help_flag("-h,--help", detail::text("Print this help message and exit", texts));
        root.set_version_flag("-V,--version", std::string(kLauncherName) + " " + kCliVersion,
                              detail::text("Display program version information and exit", texts));
        // Exactly one subcommand per call. A missing one raises the `RequiredError` that
        // `unknown_subcommand` looks for.
        root.require_subcommand(1);
        root.failure_message(usage_error);
        const std::string json_help = detail::text(kJsonHelp, texts);
        root.add_flag("--json", json_help)->group("Cli");
        detail::Builder b(root, texts);
        detail::add_download_subcommand(b);
        detail::add_status_subcommand(b);
        detail::add_helper_subcommands(b);
        detail::add_media_subcommands(b);
        detail::add_torrent_subcommands(b);
        detail::add_automation_subcommands(b);
        detail::add_resume_subcommand(b);
        // The builder ends with this constructor, so its tables are moved out; the options they
        // point to stay in `root`.
        parts = std::move(b.parts());
    }
};

// A first word that names no subcommand, when the parser says only that a subcommand is missing.
std::optional<std::string> unknown_subcommand(const CLI::App& root, const CLI::ParseError& e) {
    // For `dowload URL` no subcommand matched and the leftover words start with `dowload`, which
    // is returned. With a leftover such as `--bogus` in front the result is none, and the parser's
    // own message stands.
    if (dynamic_cast<const CLI::RequiredError*>(&e) == nullptr || !root.get_subcommands().empty())
        return std::nullopt;
    const std::vector<std::string> rest = root.remaining();
    if (rest.empty() || rest.front().starts_with("-")) return std::nullopt;
    return rest.front();
}

// Maps old names to current ones after the parse, so the reading functions test for one name per
// command.
std::string canonical_name(const std::string& name) {
    if (name == "list") return "status";
    if (name == "install-deno") return "install-js-runtime";
    return name;
}

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments, DefinitionTexts texts) {
    std::vector<std::string> args = arguments;
    // `help` as a word asks for the help of what follows it.
    if (!args.empty() && args.front() == "help") {
        // `help add` becomes `add --help`, and `help` alone becomes `--help` for the root.
        args.erase(args.begin());
        args.push_back("--help");
    }
    bool long_help = false;
    // This has to be known before the parser is built, because the root's description is fixed at
    // construction. `-h` does not count, so it shows the short description.
    for (const auto& a : args) long_help = long_help || a == "--help";
    Definition d(long_help, texts);
    if (arguments.empty()) return std::unexpected(ParseEnd{2, "", d.root.help()});

    std::vector<std::string> argv_text{kLauncherName};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers lead into `argv_text`, which must stay unchanged until the parse is over.
    std::vector<const char*> argv;
    for (const auto& a : argv_text) argv.push_back(a.c_str());
    try {
        d.root.parse(static_cast<int>(argv.size()), argv.data());
        // Kept inside the `try` so that a clash of spellings is reported like any other usage
        // error.
        for (const auto& part : d.parts) detail::check_spellings(part);
    } catch (const CLI::ParseError& e) {
        std::ostringstream out, err;
        if (auto word = unknown_subcommand(d.root, e)) {
            // Told apart from a missing one: the user typed a word, and it is that word that is wrong.
            const CLI::ExtrasError unknown(
                i18n::format_named("the subcommand '{name}' wasn't recognized", {{"name", *word}}),
                CLI::ExitCodes::ExtrasError);
            d.root.exit(unknown, out, err);
            return std::unexpected(ParseEnd{2, out.str(), err.str()});
        }
        // Help and version requests also arrive as exceptions, with code 0. Other parser codes,
        // such as 106 for a missing requirement, become 2. The text goes to the two strings and
        // nothing is printed here.
        int code = d.root.exit(e, out, err);
        return std::unexpected(ParseEnd{code == 0 ? 0 : 2, out.str(), err.str()});
    }

    Cli cli;
    cli.json = d.root.get_option("--json")->count() > 0;
    for (const auto& part : d.parts) {
        if (!part.app->parsed()) continue;
        std::string name = canonical_name(part.app->get_name());
        detail::Matches m(part);
        // Each reader returns none for a name it does not know, so the next one is tried. A
        // subcommand that is defined but has no reader ends in the error below.
        std::optional<CliCommand> command = detail::read_download_subcommand(name, m);
        if (!command) command = detail::read_tool_subcommand(name, m);
        if (!command) command = detail::read_automation_subcommand(name, m);
        if (!command) {
            std::string text = i18n::format_named(
                i18n::translate("error: the subcommand '{name}' wasn't recognized"), {{"name", name}});
            text += '\n';
            return std::unexpected(ParseEnd{2, "", text});
        }
        cli.command = std::move(*command);
        return cli;
    }
    std::string text(i18n::translate("error: a subcommand is required but one was not provided"));
    text += '\n';
    return std::unexpected(ParseEnd{2, "", std::move(text)});
}

// Texts come out in English as written, in the order first met. Both the short and the long
// definition are visited because their root descriptions differ; the `add` helper drops the
// repeats and the empty texts of hidden aliases.
std::vector<std::string> definition_texts() {
    std::vector<std::string> out;
    auto add = [&out](const std::string& t) {
        if (!t.empty() && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    };
    auto add_app = [&add](const CLI::App* app) {
        add(app->get_description());
        for (const CLI::Option* o : app->get_options()) add(o->get_description());
    };
    for (bool long_about : {false, true}) {
        Definition d(long_about, DefinitionTexts::AsWritten);
        add_app(&d.root);
        // The empty filter asks for every defined subcommand, hidden ones included; the call
        // without arguments would give none here, since nothing was parsed.
        for (const CLI::App* sub : d.root.get_subcommands({})) add_app(sub);
    }
    // The long description is made of two texts, its sentence and the guide's line.
    std::erase(out, long_description(DefinitionTexts::AsWritten));
    add(kLongAbout);
    add("Guide: {page}");
    return out;
}

// Index 0 is `get` and 24 is `resume`; from 25 on the result is an empty view. Old names such as
// `list` are absent.
std::string_view subcommand_name(std::size_t index) {
    static constexpr std::array<std::string_view, 25> kNames = {"get",
                                                                "status",
                                                                "install-ytdlp",
                                                                "install-ffmpeg",
                                                                "install-gallery-dl",
                                                                "install-js-runtime",
                                                                "update-helpers",
                                                                "gallery-get",
                                                                "video-info",
                                                                "video-get",
                                                                "playlist-info",
                                                                "playlist-get",
                                                                "torrent-create",
                                                                "torrent-info",
                                                                "torrent-get",
                                                                "pause",
                                                                "start",
                                                                "remove",
                                                                "delete",
                                                                "add",
                                                                "start-queue",
                                                                "stop-queue",
                                                                "pair",
                                                                "api",
                                                                "resume"};
    return index < kNames.size() ? kNames[index] : std::string_view();
}

}  // namespace kzo::cli
