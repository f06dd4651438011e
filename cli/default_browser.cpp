#include "cli/default_browser.hpp"

#include <fmt/format.h>

#include "platform/runtime/log.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "platform/runtime/process.hpp"
#include "platform/text/text.hpp"

namespace kzo::cli {
namespace {

// Each query may take this long; the look-up then gives up on it.
constexpr std::chrono::milliseconds kQueryLimit{2500};

std::optional<std::string> first_line(const std::string& text) {
    std::string_view line = std::string_view(text).substr(0, text.find('\n'));
    line = platform::trim_unicode_space(line);
    if (line.empty()) return std::nullopt;
    return std::string(line);
}

// Cancels the token when it goes, so the waiting side learns the thread ended even without a signal.
struct SignalOnExit {
    platform::CancelToken token;
    ~SignalOnExit() { token.cancel(); }
};

}  // namespace

HandlerQuery system_handler_query() {
    return [](const std::vector<std::string>& argv) -> std::optional<std::string> {
        if (argv.empty()) return std::nullopt;
        platform::ProcessSpec spec;
        spec.program = argv.front();
        spec.args.assign(argv.begin() + 1, argv.end());
        spec.stderr_mode = platform::OutputMode::Discard;
        spec.time_limit = kQueryLimit;
        spec.kill_grace = std::chrono::milliseconds(200);
        spec.output_limit = 64 * 1024;
        auto result = platform::run_process(spec);
        if (!result || !result->succeeded()) return std::nullopt;
        return std::move(result->out);
    };
}

std::optional<std::string> default_https_handler(const HandlerQuery& query) {
    const std::vector<std::vector<std::string>> asks = {
        {"xdg-settings", "get", "default-web-browser"},
        {"xdg-mime", "query", "default", "x-scheme-handler/https"},
    };
    for (const auto& argv : asks)
        if (auto answer = query(argv))
            if (auto line = first_line(*answer)) return line;
    return std::nullopt;
}

std::optional<net::DefaultBrowser> browser_from_desktop_entry(std::string_view entry) {
    std::string_view name = platform::trim_unicode_space(entry);
    if (name.size() > 8 && platform::equal_ignoring_ascii_case(name.substr(name.size() - 8), ".desktop"))
        name.remove_suffix(8);
    auto kind = net::browser_kind_from_name(name);
    if (!kind) return std::nullopt;
    return net::DefaultBrowser{std::nullopt, *kind};
}

void default_browser(const HandlerQuery& query) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<net::DefaultBrowser> browser;
    if (auto entry = default_https_handler(query)) browser = browser_from_desktop_entry(*entry);
    net::named_browser_user_agent(browser);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    std::string found =
        browser ? fmt::format("{} {}", net::browser_kind_name(browser->kind), browser->version.value_or("?"))
                : std::string("none KZO knows");
    log::info("kzo::shell", fmt::format("default browser: {} ({} ms); links added by hand go as {}", found,
                                        ms, net::default_user_agent()));
}

bool BrowserLookupSignal::wait(const platform::Clock& clock,
                               std::chrono::steady_clock::duration limit) const {
    if (token_.is_cancelled()) return true;
    clock.wait_for(limit, token_);
    return token_.is_cancelled();
}

BrowserLookupSignal start_default_browser_thread(platform::OwnedThreads& owner, HandlerQuery query) {
    platform::CancelToken token;
    auto started = owner.start("default-browser", [token, query = std::move(query)] {
        SignalOnExit signal{token};
        default_browser(query);
    });
    if (!started) {
        net::named_browser_user_agent(std::nullopt);
        token.cancel();
    }
    return BrowserLookupSignal(token);
}

}  // namespace kzo::cli
