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

// What --help prints after the usage line: the manual page is made from it.
constexpr const char* kHelp =
    R"(  or:  kivodownloadmanager-nmhost --register | --unregister [--all-users]
  or:  kivodownloadmanager-nmhost --repair
  or:  kivodownloadmanager-nmhost --package-manifests DIR [HOST]

The native-messaging host of the Kivo Download Manager browser extension: Chromium, Google Chrome,
Microsoft Edge, Brave, Vivaldi and Firefox start it, and it hands the downloads the extension catches to
Kivo Download Manager. It serves only the extension; a person runs it to register it with the browsers.

Options:
  --register     write the host's manifest into each browser's folder of this user, so a browser installed
                 later finds it too (Kivo Download Manager does it at its first start)
  --unregister   remove those manifests, and the folders registering made once they are empty
  --all-users    with --register or --unregister, the system-wide folders for every user (as root)
  --repair       mend manifests that name a program no longer there (the program does it at each start)
  --package-manifests DIR [HOST]  write the system-wide manifests under the folder DIR for a package,
                                  naming HOST (else the host where the build installs it)
  --version      print the version
  --help         print this help
)";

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
    return kzo::platform::answer_version_or_usage("kivodownloadmanager-nmhost", usage.c_str(), argc, argv,
                                                  kHelp);
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output belongs to the browser; the host's own lines go to its log file.
    kzo::log::set_sink([](kzo::log::Level, std::string_view, std::string_view) {});
    if (argc > 1 && argv[1][0] == '-' && !is_switch(argv[1])) return answer_person(argc, argv);
    return kzo::nmhost::nmhost_main(argc, argv);
}
