/*
 * Turns a parsed command line into an exit status. A parse that ended early (help, version or a
 * usage error) brings its own texts and status, which are printed as they stand. Otherwise the
 * command's options are laid over the start-up context, the given runner is called with the
 * resulting settings, and a failure it returns goes to report_failure, which prints it in plain or
 * JSON form.
 */
#include "cli/runner.hpp"

#include <fmt/format.h>
#include <ostream>

#include "cli/definition.hpp"
#include "i18n/log_sink.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::cli {
namespace {

// The adapter a subcommand chose of its own; its proxy and DNS it puts over the settings' as its
// downloads start.
std::optional<std::string> own_adapter(const CliCommand& c) {
    // The check is made per command type at compile time, so a new command with an `adapter`
    // member is picked up without a change here.
    return std::visit(
        [](const auto& v) -> std::optional<std::string> {
            if constexpr (requires { v.adapter; })
                return v.adapter;
            else
                return std::nullopt;
        },
        c);
}

// A line break inside the text is followed by `indent` spaces, so later lines sit under the first:
// "a\nb" with four spaces for both gives "    a\n    b\n".
void indent_lines(std::string& out, std::string_view text, std::string_view first, std::size_t indent) {
    out += first;
    for (char ch : text) {
        out += ch;
        if (ch == '\n') out.append(indent, ' ');
    }
    out += '\n';
}

// The command's standard error is its own output, which scripts read: while it runs, the translation
// library's notes (languages without plural rules and the like) go to the program's log instead.
class TranslationNotesToLog {
  public:
    // The previous sink is kept and put back by the destructor, so an early return from run_cli
    // restores it as well. Copying is deleted because a second copy would restore it twice.
    TranslationNotesToLog() : previous_(i18n::send_notes_to_log()) {}
    ~TranslationNotesToLog() { i18n::set_log_sink(std::move(previous_)); }
    TranslationNotesToLog(const TranslationNotesToLog&) = delete;
    TranslationNotesToLog& operator=(const TranslationNotesToLog&) = delete;

  private:
    i18n::LogSink previous_;
};

}  // namespace

CliNetwork choose_network(const Cli& cli, const CliContext& context) {
    const std::optional<std::string> own = own_adapter(cli.command);
    CliNetwork n;
    // The command's own choice wins even when it is blank or "any": then n.adapter stays empty
    // although the context names an adapter. `trimmed` is a view into this string, which therefore
    // has to outlive the copy below.
    std::string adapter = own ? *own : context.adapter;
    std::string_view trimmed = platform::trim_unicode_space(adapter);
    // The adapter list is only read for a real name; the engine resolves it against the list.
    if (!trimmed.empty() && !platform::equal_ignoring_ascii_case(trimmed, "any"))
        n.adapter = std::string(trimmed);
    n.settings = context.network;
    n.relay = context.relay;
    return n;
}

CommandSettings command_settings(const Cli& cli, const CliContext& context) {
    return CommandSettings{choose_network(cli, context), context.torrent, context.video,
                           context.account_lookup};
}

CommandOutcome not_in_this_build(std::size_t index) {
    return std::unexpected(CommandFailure::ordinary(i18n::format_named(
        i18n::translate("this build of Kivo Download Manager does not have `{command}` yet"),
        {{"command", subcommand_name(index)}})));
}

void report_failure(const CommandFailure& failure, bool json, std::ostream& out, std::ostream& err) {
    // Nothing more is printed for a failure that counts as reported; run_cli still returns 1 for
    // it.
    if (failure.kind == CommandFailure::Kind::Reported) return;
    if (json) {
        json::Members members;
        if (failure.kind == CommandFailure::Kind::NoFormat) {
            // A format without a height gets null instead of losing the key, so the objects share
            // one set of keys.
            json::Elements formats;
            for (const auto& f : failure.formats)
                formats.push_back(json::Value::sorted_object({
                    {"id", f.id, {}},
                    {"ext", f.ext, {}},
                    {"height", f.height ? json::Value(*f.height) : json::Value(nullptr), {}},
                    {"video", f.video, {}},
                    {"audio", f.audio, {}},
                }));
            members = {{"error", console_text(failure.why), {}},
                       {"choices", failure.choices, {}},
                       {"formats", json::Value::array(formats), {}}};
        } else {
            std::string message = failure.message;
            // The JSON object has no field for causes, so they are joined to the message: "a"
            // caused by "b" reads "a: b".
            for (const auto& c : failure.causes) message += ": " + c;
            members = {{"error", console_text(message), {}}};
        }
        print_json_line(out, json::Value::object(std::move(members)));
        return;
    }
    std::string text =
        i18n::format_named(i18n::translate("Error: {message}"), {{"message", console_text(failure.message)}});
    text += '\n';
    if (!failure.causes.empty()) {
        text += '\n';
        text += i18n::translate("Caused by:");
        text += '\n';
        if (failure.causes.size() == 1) {
            indent_lines(text, console_text(failure.causes.front()), "    ", 4);
        } else {
            // The number, counted from 0, is right-aligned to five places and followed by ": ".
            // That makes seven characters, hence the indent of 7 for further lines.
            for (std::size_t i = 0; i < failure.causes.size(); ++i)
                indent_lines(text, console_text(failure.causes[i]), fmt::format("{:>5}: ", i), 7);
        }
    }
    err << text << std::flush;
}

int run_cli(const ParsedCommandLine& cli, const CliContext& context, CommandIo& io, CommandRunner run) {
    // Set up before anything else, so that notes raised while the failure text is translated go to
    // the log too.
    TranslationNotesToLog notes;
    if (!cli) {
        io.out << cli.error().out << std::flush;
        io.err << cli.error().err << std::flush;
        return cli.error().status;
    }
    auto outcome = run(*cli, command_settings(*cli, context), io);
    if (outcome) return 0;
    report_failure(outcome.error(), cli->json, io.out, io.err);
    return 1;
}

}  // namespace kzo::cli
