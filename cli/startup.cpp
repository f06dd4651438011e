#include "cli/startup.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/net/pac_scripts.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text.hpp"

#include "cli/definition.hpp"
#include "cli/value_parsers.hpp"

namespace kzo::cli {

std::optional<CliSwitch> parse_cli_switch(std::string_view first_argument) {
    if (first_argument == "--cli") return CliSwitch{};
    constexpr std::string_view prefix = "--cli=";
    if (!first_argument.starts_with(prefix)) return std::nullopt;
    auto n = parse_count_arg(first_argument.substr(prefix.size()));
    if (!n || *n > 0xFFFFFFFFu) return std::nullopt;
    return CliSwitch{static_cast<std::uint32_t>(*n)};
}

bool waits_for_default_browser(const std::vector<std::string>& arguments) {
    auto cli = parse_command_line(arguments);
    return cli && (std::holds_alternative<Get>(cli->command) || std::holds_alternative<Resume>(cli->command));
}

bool watch_launcher(std::uint32_t pid) {
    long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
    if (fd < 0) return false;
    // The command stops where it is: nothing is saved, as when the console goes away.
    std::thread([fd] {
        pollfd p{static_cast<int>(fd), POLLIN, 0};
        while (::poll(&p, 1, -1) < 0) {
        }
        ::_exit(1);
    }).detach();
    return true;
}

namespace {

std::optional<std::string> fetch_and_keep(std::string_view address, const PacFetch& fetch,
                                          std::ostream& err) {
    const std::string key(platform::trim_unicode_space(address));
    if (key.empty()) return std::nullopt;
    std::expected<std::string, std::string> fetched = fetch(key);
    if (fetched) {
        net::process_pac_scripts().store(key, *fetched);
        return std::move(*fetched);
    }
    err << i18n::format_named(
               i18n::translate("The automatic proxy configuration script {address} couldn't be "
                               "fetched ({error}): the system's proxy settings are used"),
               {{"address", key}, {"error", fetched.error()}})
        << '\n'
        << std::flush;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> fetch_pac_at_start(const model::Settings& settings, const PacFetch& fetch,
                                              std::ostream& err) {
    const model::ProxyMode mode = model::effective_proxy_mode(settings);
    if (mode == model::ProxyMode::Script) return fetch_and_keep(settings.proxy_script, fetch, err);
    const bool takes_system =
        mode == model::ProxyMode::System || (mode != model::ProxyMode::Manual && settings.proxy_from_browser);
    if (!takes_system) return std::nullopt;
    // The system's script: its address and when it was read and fetched are kept for later checks.
    std::optional<std::string> url = net::system_pac_url();
    {
        net::SystemPacSlot& slot = net::system_pac_slot();
        std::lock_guard lock(slot.mutex);
        slot.state.url = url;
        slot.state.last_check = std::chrono::steady_clock::now();
    }
    if (!url) return std::nullopt;
    auto script = fetch_and_keep(*url, fetch, err);
    net::SystemPacSlot& slot = net::system_pac_slot();
    std::lock_guard lock(slot.mutex);
    slot.state.last_fetch = std::chrono::steady_clock::now();
    return script;
}

}  // namespace kzo::cli
