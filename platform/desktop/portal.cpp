/*
 * Asks the desktop portal for files over D-Bus and reads its settings, with signals arriving on a
 * bus thread. portal_choose turns a request into call options, subscribes to the reply signal,
 * starts a BusLoop and then blocks on a Pending, which the signal, the portal's disappearance or a
 * cancel can finish. PortalSettings keeps one connection open instead, and its typed reads go
 * through State::read. In both, the loop must stop before the match slots are released, since its
 * thread runs their handlers.
 */
#include "platform/desktop/portal.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/desktop/session_bus.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// Bounds the wait for a method's reply, not for the user: the chooser call replies with a request
// handle, and the dialog may stay open far longer.
constexpr auto kCallLimit = std::chrono::seconds(10);

using VariantMap = std::map<std::string, sdbus::Variant>;
using DbusFilter = sdbus::Struct<std::string, std::vector<sdbus::Struct<std::uint32_t, std::string>>>;

std::unique_ptr<sdbus::IConnection> open_bus(const std::string& address) {
    return open_session_bus(address);
}

// The call's flags, name, folder and filters are left out of the map when off or unset. The token
// must be the one the response path was built from, or the portal's handle would differ from the
// path subscribed to beforehand.
VariantMap dbus_options(const PortalChooserCall& call, const std::string& token) {
    VariantMap options;
    options["handle_token"] = sdbus::Variant(token);
    options["modal"] = sdbus::Variant(false);
    if (call.directory) options["directory"] = sdbus::Variant(true);
    if (call.multiple) options["multiple"] = sdbus::Variant(true);
    if (call.current_name) options["current_name"] = sdbus::Variant(*call.current_name);
    if (call.current_folder) {
        // A folder path need not be valid UTF-8, which a D-Bus string must be, so it goes as
        // bytes. "/tmp" becomes five bytes, the last one the NUL.
        std::vector<std::uint8_t> bytes(call.current_folder->begin(), call.current_folder->end());
        bytes.push_back(0);
        options["current_folder"] = sdbus::Variant(bytes);
    }
    if (!call.filters.empty()) {
        std::vector<DbusFilter> filters;
        for (const auto& filter : call.filters) {
            std::vector<sdbus::Struct<std::uint32_t, std::string>> globs;
            for (const auto& glob : filter.globs) globs.emplace_back(std::uint32_t{0}, glob);
            filters.emplace_back(filter.name, std::move(globs));
        }
        // The first filter is the preselected one, so the order in the request matters. The check
        // above keeps front() away from an empty list.
        options["current_filter"] = sdbus::Variant(filters.front());
        options["filters"] = sdbus::Variant(filters);
    }
    return options;
}

// What one request learnt: the Response, or that the portal went away.
struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<ChooserAnswer> answer;

    // Runs on the bus thread or on the thread that cancels. The first answer stays: a cancel or a
    // portal exit that follows a Chosen answer changes nothing.
    void finish(ChooserAnswer a) {
        std::lock_guard lock(mutex);
        if (!answer) answer = std::move(a);
        done.notify_all();
    }
};

// A body that does not parse and a nonzero response code both give the default answer, without
// paths.
ChooserAnswer answer_from_response(sdbus::Message& message) {
    std::uint32_t response = 2;
    VariantMap results;
    try {
        message >> response >> results;
    } catch (const sdbus::Error&) {
        return {};
    }
    if (response != 0) return {};
    ChooserAnswer answer;
    auto uris = results.find("uris");
    if (uris != results.end() && uris->second.containsValueOfType<std::vector<std::string>>()) {
        for (const auto& uri : uris->second.get<std::vector<std::string>>())
            if (auto path = file_uri_path(uri)) answer.paths.emplace_back(std::move(*path));
    }
    // Chosen therefore means at least one path. Two addresses of which one is a file give one path
    // and Chosen; if neither is a file, the outcome is Cancelled.
    answer.outcome = answer.paths.empty() ? ChooserOutcome::Cancelled : ChooserOutcome::Chosen;
    return answer;
}

}  // namespace

std::string portal_request_token(std::string_view prefix) {
    // Process-wide: the portal's tokens must differ within the process.
    static std::atomic<std::uint64_t> counter{0};
    // In process 4242 the first token for "kzo" is "kzo4242_1", the next "kzo4242_2". The atomic
    // increment gives concurrent callers different numbers.
    return std::string(prefix) + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

std::string portal_request_path(const std::string& unique_name, const std::string& token) {
    std::string sender;
    // For the name ":1.42" and the token "kzo4242_1" the path ends in "/request/1_42/kzo4242_1".
    // It must match the portal's own result exactly, because the match rule compares whole paths.
    for (char c : unique_name) {
        if (c == ':') continue;
        sender += c == '.' ? '_' : c;
    }
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

std::string portal_response_rule(const std::string& path) {
    return "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='" + path + "'";
}

// Keeps only what fits the kind of chooser. Folder uses "OpenFile" with the directory flag and
// drops the filters, `multiple` counts only for Open, and a suggested name only for Save. An empty
// name or folder counts as none.
PortalChooserCall portal_chooser_call(const ChooserRequest& request) {
    PortalChooserCall call;
    call.method = request.kind == ChooserKind::Save ? "SaveFile" : "OpenFile";
    call.title = request.title;
    call.directory = request.kind == ChooserKind::Folder;
    call.multiple = request.kind == ChooserKind::Open && request.multiple;
    if (request.kind == ChooserKind::Save && !request.name.empty()) call.current_name = request.name;
    if (request.folder && !request.folder->empty()) call.current_folder = request.folder->string();
    if (request.kind != ChooserKind::Folder) call.filters = request.filters;
    return call;
}

ChooserAnswer portal_choose(const ChooserRequest& request, const std::string& bus_address) {
    auto bus = open_bus(bus_address);
    if (!bus) return {ChooserOutcome::Unavailable, {}};
    // Shared with the cancel callback and the signal handlers, so each of them can still call
    // finish whatever the order in which they and this function end.
    auto pending = std::make_shared<Pending>();
    CancelRegistration closed;
    if (request.cancel) closed = request.cancel->on_cancel([pending] { pending->finish({}); });
    const PortalChooserCall call = portal_chooser_call(request);
    const std::string token = portal_request_token("kzo");
    // The bus thread stops before the match slots go (the loop is made after them, so it goes first).
    sdbus::Slot response_slot;
    sdbus::Slot owner_slot;
    sdbus::Slot other_slot;
    try {
        const std::string path = portal_request_path(bus->getUniqueName(), token);
        auto on_response = [pending](sdbus::Message& m) { pending->finish(answer_from_response(m)); };
        // Subscribed before the call goes out: a Response sent right after the reply would
        // otherwise find no match and the wait below would not end.
        response_slot = bus->addMatch(portal_response_rule(path), on_response);
        // The portal leaving the bus ends the wait: nobody would answer any more.
        owner_slot =
            bus->addMatch("type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
                              std::string(kPortalName) + "',arg2=''",
                          [pending](sdbus::Message&) { pending->finish({}); });
        // Must run before the wait, as this thread blocks there and the loop's thread is what
        // delivers the signals that end it.
        const BusLoop loop(*bus, "file chooser");
        auto proxy = sdbus::createProxy(*bus, kPortalName, kPortalPath);
        sdbus::ObjectPath handle;
        proxy->callMethod(call.method)
            .onInterface("org.freedesktop.portal.FileChooser")
            .withTimeout(kCallLimit)
            .withArguments(std::string(), call.title, dbus_options(call, token))
            .storeResultsTo(handle);
        // Portals older than the token rule answer on a path of their own choosing.
        if (handle != path) other_slot = bus->addMatch(portal_response_rule(handle), on_response);
        std::unique_lock lock(pending->mutex);
        // No time limit, as the user may take as long as they like. The predicate also covers an
        // answer that came before this line, whose notification nobody was waiting for.
        pending->done.wait(lock, [&] { return pending->answer.has_value(); });
        return std::move(*pending->answer);
    } catch (const sdbus::Error& e) {
        // Reached when a match, the proxy or the call fails, for instance with no portal on the
        // bus. The caller gets Unavailable, distinct from a cancel, and can tell that no chooser
        // was shown.
        log::debug("portal", std::string("portal: no file chooser (") + e.getName() + ")");
        return {ChooserOutcome::Unavailable, {}};
    }
}

// The bus comes first because the proxy and the slot depend on it; members are destroyed in
// reverse order, so it outlives them.
struct PortalSettings::State {
    std::unique_ptr<sdbus::IConnection> bus;
    std::unique_ptr<sdbus::IProxy> proxy;
    sdbus::Slot changed;
    std::unique_ptr<BusLoop> loop;  // last: it stops before the rest goes

    // The value, with the extra variant older portals wrap around it taken off.
    std::optional<sdbus::Variant> read(std::string_view name_space, std::string_view key) {
        try {
            sdbus::Variant value;
            proxy->callMethod("Read")
                .onInterface("org.freedesktop.portal.Settings")
                .withTimeout(kCallLimit)
                .withArguments(std::string(name_space), std::string(key))
                .storeResultsTo(value);
            // A value 1 wrapped twice loses one layer per pass until the plain 1 is left. The
            // bound of four keeps a deeply nested reply from holding the loop; what is still
            // wrapped then fails the callers' type checks.
            for (int depth = 0; depth < 4 && value.containsValueOfType<sdbus::Variant>(); ++depth)
                value = value.get<sdbus::Variant>();
            return value;
        } catch (const sdbus::Error&) {
            return std::nullopt;
        }
    }
};

PortalSettings::PortalSettings(std::unique_ptr<State> state) : state_(std::move(state)) {}

PortalSettings::~PortalSettings() {
    // Ending the loop joins its thread, so no change handler runs past this point. For the same
    // reason the object must not be destroyed from inside its own handler: the thread would be
    // joining itself.
    if (state_) state_->loop.reset();
}

std::unique_ptr<PortalSettings> PortalSettings::connect(const std::string& bus_address,
                                                        ChangeHandler on_change) {
    auto state = std::make_unique<State>();
    state->bus = open_bus(bus_address);
    if (!state->bus) return nullptr;
    try {
        state->changed = state->bus->addMatch(
            "type='signal',interface='org.freedesktop.portal.Settings',member='SettingChanged',path='" +
                std::string(kPortalPath) + "'",
            [handler = std::move(on_change)](sdbus::Message& m) {
                // The handler learns which setting changed, not its new value. A signal whose
                // first two arguments are not strings is dropped.
                std::string name_space;
                std::string key;
                try {
                    m >> name_space >> key;
                } catch (const sdbus::Error&) {
                    return;
                }
                if (handler) handler(name_space, key);
            });
        state->proxy = sdbus::createProxy(*state->bus, kPortalName, kPortalPath);
        // Started last, once the match and the proxy are in place. From here on the handler may
        // run, even before connect has returned, so what it uses must be ready before connect is
        // called.
        state->loop = std::make_unique<BusLoop>(*state->bus, "portal settings");
    } catch (const sdbus::Error&) {
        return nullptr;
    }
    return std::unique_ptr<PortalSettings>(new PortalSettings(std::move(state)));
}

// The type must match exactly: a setting stored as a signed integer or a boolean gives nothing
// here and is not converted. The other typed reads keep the same rule.
std::optional<std::uint32_t> PortalSettings::read_uint(std::string_view name_space, std::string_view key) {
    auto value = state_->read(name_space, key);
    if (!value || !value->containsValueOfType<std::uint32_t>()) return std::nullopt;
    return value->get<std::uint32_t>();
}

std::optional<bool> PortalSettings::read_bool(std::string_view name_space, std::string_view key) {
    auto value = state_->read(name_space, key);
    if (!value || !value->containsValueOfType<bool>()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::string> PortalSettings::read_string(std::string_view name_space, std::string_view key) {
    auto value = state_->read(name_space, key);
    if (!value || !value->containsValueOfType<std::string>()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::array<double, 3>> PortalSettings::read_colour(std::string_view name_space,
                                                                 std::string_view key) {
    using Rgb = sdbus::Struct<double, double, double>;
    auto value = state_->read(name_space, key);
    if (!value || !value->containsValueOfType<Rgb>()) return std::nullopt;
    const Rgb rgb = value->get<Rgb>();
    std::array<double, 3> out{std::get<0>(rgb), std::get<1>(rgb), std::get<2>(rgb)};
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // One bad component drops the whole colour: 0.2, 0.5, 1.5 gives nothing.
    for (double c : out)
        if (!(c >= 0.0 && c <= 1.0)) return std::nullopt;
    return out;
}

}  // namespace kzo::platform
