// kivodownloadmanager-nmhost: the browser extension's native-messaging host.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "i18n/active_language.hpp"
#include "i18n/log_sink.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "nmhost/entry.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/program_stub.hpp"

namespace {

bool is_switch(std::string_view a) {
    return a == "--register" || a == "--unregister" || a == "--repair" || a == "--package-manifests";
}

// A person at a terminal, not a browser: the version, or the refusal and the usage.
int answer_person(int argc, char** argv) {
    kzo::i18n::send_notes_to_log();
    kzo::i18n::apply_language_choice(std::nullopt);
    std::string usage = kzo::i18n::format_named(kzo::i18n::translate("Usage: {program} [--version]"),
                                                {{"program", "kivodownloadmanager-nmhost"}});
    std::string_view first = argv[1];
    bool asks = argc == 2 && (first == "--version" || first == "-V" || first == "--help" || first == "-h");
    if (!asks) {
        // A refused caller fails like every other refusal, whatever its first argument looks like.
        std::vector<std::string> args(argv + 1, argv + argc);
        std::fprintf(stderr, "kivodownloadmanager-nmhost: %s\n%s\n",
                     kzo::nmhost::refused_caller_text(args).c_str(), usage.c_str());
        return 1;
    }
    return kzo::platform::answer_version_or_usage("kivodownloadmanager-nmhost", usage.c_str(), argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output belongs to the browser; the host's own lines go to its log file.
    kzo::log::set_sink([](kzo::log::Level, std::string_view, std::string_view) {});
    if (argc > 1 && argv[1][0] == '-' && !is_switch(argv[1])) return answer_person(argc, argv);
    return kzo::nmhost::nmhost_main(argc, argv);
}
