// kivodownloadmanager-mcp: its version and usage until its parts are wired in.
#include <optional>

#include "i18n/active_language.hpp"
#include "i18n/log_sink.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/log.hpp"
#include "platform/program_stub.hpp"

int main(int argc, char** argv) {
    // Its output is what the user asked for; with no log of its own yet, diagnostics are dropped.
    kzo::log::set_sink([](kzo::log::Level, std::string_view, std::string_view) {});
    kzo::i18n::send_notes_to_log();
    kzo::i18n::apply_language_choice(std::nullopt);
    std::string usage = kzo::i18n::format_named(kzo::i18n::translate("Usage: {program} [--version]"),
                                                {{"program", "kivodownloadmanager-mcp"}});
    return kzo::platform::answer_version_or_usage("kivodownloadmanager-mcp", usage.c_str(), argc, argv);
}
