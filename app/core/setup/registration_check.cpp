/*
 * Folds the registration rows of the browsers into a single outcome, with the path that explains a
 * broken one. check_host_registration gathers the rows and hands them to registration_of, which
 * works on its argument alone and so can be run on made-up rows. Before the gathering, an optional
 * wait parsed by slow_read_seconds blocks the calling thread.
 */
#include "app/core/setup/registration_check.hpp"

#include <charconv>
#include <cmath>
#include <thread>

#include "platform/desktop/test_hooks.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kTarget = "kzo_app::setup";
constexpr double kMostSlowSeconds = 600;

}  // namespace

Registration registration_of(std::span<const BrowserRegistration> rows) {
    std::optional<HostRegistration> broken;
    bool found = false;
    for (const BrowserRegistration& row : rows) {
        const auto& read = row.user ? row.user : row.system;
        if (!read) continue;
        if (read->state == HostRegistration::State::Alive) {
            found = true;
        } else if (!broken) {
            // Just the first broken row is kept, so the order of the rows decides which path is
            // reported. For rows Alive, ManifestGone and then another broken one, the result is
            // CopyGone with the second row's path.
            broken = read;
        }
    }
    if (broken) {
        const auto kind = broken->state == HostRegistration::State::ManifestGone
                              ? Registration::Kind::CopyGone
                              : Registration::Kind::HelperMissing;
        return {kind, broken->path};
    }
    return {found ? Registration::Kind::Found : Registration::Kind::NotFound, {}};
}

std::optional<double> slow_read_seconds(const std::optional<std::string>& hook) {
    if (!hook) return std::nullopt;
    std::string_view text = *hook;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    double seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The number must fill the trimmed text: " 2.5 " gives 2.5, while "5s" stops early and is
    // refused. from_chars also accepts "inf" and "nan", hence the isfinite test.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    return std::min(seconds, kMostSlowSeconds);
}

Registration check_host_registration() {
    if (auto seconds = slow_read_seconds(platform::test_hook("KZO_TEST_SLOW_REGISTRATION"))) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%g", *seconds);
        log::info(kTarget, std::string("browser integration: a slow read (") + shown +
                               " s, KZO_TEST_SLOW_REGISTRATION)");
        std::this_thread::sleep_for(std::chrono::duration<double>(*seconds));
    }
    const auto rows = host_registrations();
    return registration_of(rows);
}

}  // namespace kzo::app
