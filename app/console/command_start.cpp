#include "app/console/command_start.hpp"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/intake/upkeep/pac_fetch.hpp"
#include "cli/account_lookup.hpp"
#include "cli/definition.hpp"
#include "cli/startup.hpp"
#include "engine/net/proxy/pac_scripts.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/active_language.hpp"
#include "i18n/log_sink.hpp"
#include "ipc/client.hpp"
#include "model/list_file.hpp"
#include "model/load_at_start.hpp"
#include "model/settings.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/launcher_exchange.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/log_hold.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "platform/text/text.hpp"

namespace kzo::console {

namespace {

// The settings, read once by the first step that needs them (built-in ones when nothing reads).
class SettingsOnFirstUse {
  public:
    const model::Settings& get() {
        std::call_once(once_, [this] { settings_ = load_settings().value_or(model::default_settings()); });
        return *settings_;
    }

  private:
    std::once_flag once_;
    std::optional<model::Settings> settings_;
};

// The exchange the launcher made for this command, in the file it handed on open: "a" and the answer line
// as read, or "e" and the errno that ended it. Taken once, and out of the environment of what runs next.
std::optional<ipc::CarriedExchange> take_carried_exchange() {
    const std::optional<std::string> named = platform::env_var(platform::kCarriedExchangeVariable);
    if (!named) return std::nullopt;
    ::unsetenv(platform::kCarriedExchangeVariable);
    int fd = -1;
    const auto [end, ec] = std::from_chars(named->data(), named->data() + named->size(), fd);
    if (ec != std::errc() || end != named->data() + named->size() || fd < 0) return std::nullopt;
    std::string content;
    char buf[16 * 1024];
    for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(content.size()))) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        content.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (content.starts_with('a')) return ipc::CarriedExchange{content.substr(1), 0};
    int error = 0;
    if (content.starts_with('e')) std::from_chars(content.data() + 1, content.data() + content.size(), error);
    return ipc::CarriedExchange{std::nullopt, error > 0 ? error : EIO};
}

}  // namespace

void start_process() {
    // The launcher started this program with gnutls's set-up at load off; the programs it starts get the
    // environment the user gave.
    if (std::getenv("KZO_LAUNCHER_GNUTLS_OFF")) {
        ::unsetenv("GNUTLS_NO_IMPLICIT_INIT");
        ::unsetenv("KZO_LAUNCHER_GNUTLS_OFF");
    }
    // A download's pieces are allocated on one thread and freed on another; a few shared arenas keep the
    // memory they pass through reused instead of spread over one arena per thread.
    mallopt(M_ARENA_MAX, 2);
    // The console carries only the command's own output; log lines have no place there. The headless server
    // and the window open their log once they know the data folder: what is said before waits for it.
    log::hold_until_sink();
    // The translation library's start-up notes belong in the program log too.
    i18n::send_notes_to_log();
}

std::optional<model::Settings> load_settings() {
    return model::load_settings_at_start(model::list_file_path());
}

cli::CliContext download_context(const model::Settings& s) {
    cli::CliContext c;
    c.adapter = std::string(platform::trim_unicode_space(s.net_adapter));
    c.account_lookup = cli::settings_account_lookup();
    return c;
}

int run_command_start(const CommandKit& kit, std::vector<std::string> arguments,
                      std::optional<std::uint32_t> launcher_pid,
                      const cli::BrowserLookupSignal* browser_lookup) {
    // The process shares the launcher's console; when the launcher goes, so does the command.
    std::unique_ptr<cli::LauncherWatch> watch = launcher_pid ? cli::watch_launcher(*launcher_pid) : nullptr;
    // Declared before the command's own state: the look-up's thread is joined after the command ends.
    platform::OwnedThreads lookup;
    auto settings = std::make_shared<SettingsOnFirstUse>();
    i18n::choose_language_when_first_needed([settings] { return settings->get().language; });
    // A command the running program carries out needs the settings only for the language of a text of its
    // own (a failure): the list file, whose settings follow every download in it, is read only then.
    cli::ParsedCommandLine handed = cli::parse_command_line(arguments, cli::DefinitionTexts::AsWritten);
    if (cli::hands_to_running_program(handed)) {
        cli::CliContext context;
        context.account_lookup = cli::settings_account_lookup();
        cli::CommandIo io{std::cout, std::cerr, std::cin, std::nullopt};
        if (launcher_pid) io.carried = take_carried_exchange();
        return cli::run_cli(handed, context, io, kit.run);
    }
    const model::Settings& chosen = settings->get();
    // The command line speaks the language chosen in the settings, else the system's: the parse's help and
    // errors too, so the language comes first. One parse serves the start's questions and the command.
    i18n::apply_language_choice(chosen.language ? std::optional<std::string_view>(*chosen.language)
                                                : std::nullopt);
    const cli::ParsedCommandLine parsed = cli::parse_command_line(arguments);
    // Only a command that goes out itself reads the desktop's proxy and its default browser (each runs a
    // desktop tool): a version, a list or an add handed to the running program start neither. The proxy's
    // reading overlaps the rest of the start.
    const bool reaches_the_network = cli::reaches_the_network(parsed);
    if (reaches_the_network) engine::prefetch_system_proxy(chosen);
    // The downloads made here should go out as the user's browser would send them.
    if (cli::waits_for_default_browser(parsed)) {
        std::optional<cli::BrowserLookupSignal> started;
        if (!browser_lookup)
            browser_lookup = &started.emplace(cli::start_default_browser_thread(
                lookup, cli::system_handler_query(), cli::default_browser_file()));
        browser_lookup->wait(platform::default_clock());
    }
    // The downloads of `get` and `resume` start from the settings' connection choices.
    engine::NetworkContext network;
    network.replace(engine::network_options(chosen, network.scripts()));
    // A proxy script is fetched once, through the adapter just derived, and the choices then read it.
    if (reaches_the_network) {
        if (auto failed = app::fetch_start_pac(chosen, platform::default_clock(),
                                               network.own_request_options(), *network.scripts()))
            std::cerr << *failed << '\n' << std::flush;
        else
            network.replace(engine::network_options(chosen, network.scripts()));
    }
    cli::CliContext context = kit.context(chosen);
    context.network = network.snapshot();
    cli::CommandIo io{std::cout, std::cerr, std::cin, std::nullopt};
    const int status = cli::run_cli(parsed, context, io, kit.run);
    // The command has joined its runs: what they went through ends with it.
    if (kit.end) kit.end(context);
    return status;
}

}  // namespace kzo::console
