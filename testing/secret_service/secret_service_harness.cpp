/*
 * Brings up a private session bus and, when asked, a gnome-keyring-daemon on it, then queries that
 * daemon over short-lived D-Bus connections. With a keyring, start() hands out the harness once
 * the service's default alias names a collection, so tests can lock and search straight away. Each
 * query opens its own Connection, and a failed call shows up as a false or empty result instead of
 * an error text. The daemon is given the bus address in its environment, so the bus comes up first
 * and goes down last.
 */
#include "testing/secret_service/secret_service_harness.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <gio/gio.h>

#include "testing/installed.hpp"

namespace kzo::testing {

namespace fs = std::filesystem;

namespace {

// One private connection to the bus, closed with its scope. A failed open leaves the pointer null
// and call() then returns nullptr, so users need to test the reply only.
struct Connection {
    GDBusConnection* connection = nullptr;
    explicit Connection(const std::string& address) {
        // The message bus flag makes GDBus register with the bus daemon (its Hello call), which
        // has to happen before other calls are routed.
        const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        connection =
            g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
        // With exit-on-close set, GDBus would end the whole test process when the bus goes away.
        if (connection != nullptr) g_dbus_connection_set_exit_on_close(connection, FALSE);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (connection == nullptr) return;
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }

    // A call to the Secret Service; the reply, or none on any error.
    GVariant* call(const char* path, const char* interface, const char* method, GVariant* parameters) const {
        // g_variant_new gives a floating value that the D-Bus call below would consume. Without a
        // connection nothing consumes it, so it is sunk and freed here; callers therefore hand
        // over their parameters in both cases.
        if (connection == nullptr) {
            if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
            return nullptr;
        }
        // The bus is told not to launch a service for this name, and a silent service costs at
        // most 5000 ms. The caller owns the reply and must unref it.
        return g_dbus_connection_call_sync(connection, "org.freedesktop.secrets", path, interface, method,
                                           parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000,
                                           nullptr, nullptr);
    }
};

// ReadAlias answers "/" when the alias points to no collection, which becomes an empty result
// here, the same as a failed call.
std::optional<std::string> default_collection_path(const Connection& bus) {
    GVariant* reply = bus.call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias",
                               g_variant_new("(s)", "default"));
    if (reply == nullptr) return std::nullopt;
    const gchar* path = nullptr;
    // "&o" borrows the string from the reply, so it is copied into `out` before the reply is
    // released.
    g_variant_get(reply, "(&o)", &path);
    std::optional<std::string> out;
    if (path != nullptr && std::strcmp(path, "/") != 0) out = path;
    g_variant_unref(reply);
    return out;
}

}  // namespace

std::optional<std::string> SecretServiceHarness::missing_programs(bool with_keyring) {
    if (auto missing = SessionBus::missing_program()) return missing;
    if (with_keyring && !find_program("gnome-keyring-daemon"))
        return "gnome-keyring-daemon is not installed (Debian package gnome-keyring)";
    return std::nullopt;
}

// A failure return destroys the harness, whose destructor stops whatever was already running.
std::expected<std::unique_ptr<SecretServiceHarness>, std::string> SecretServiceHarness::start(
    bool with_keyring) {
    std::unique_ptr<SecretServiceHarness> harness(new SecretServiceHarness());
    const fs::path& dir = harness->folder();
    auto bus = SessionBus::start();
    if (!bus) return std::unexpected(bus.error());
    harness->bus_ = std::move(*bus);
    if (!with_keyring) return harness;

    // The mode is set explicitly because create_directories follows the umask, and a runtime
    // folder has to be private to its user.
    for (const char* sub : {"home", "data", "config", "cache", "runtime"}) {
        fs::create_directories(dir / sub);
        ::chmod((dir / sub).c_str(), 0700);
    }
    // These folders keep the daemon off the user's own keyrings, and the bus address can be read
    // only now that bus_ is set.
    const std::vector<std::string> env = desktop_free_environment({
        "HOME=" + (dir / "home").string(),
        "XDG_DATA_HOME=" + (dir / "data").string(),
        "XDG_CONFIG_HOME=" + (dir / "config").string(),
        "XDG_CACHE_HOME=" + (dir / "cache").string(),
        "XDG_RUNTIME_DIR=" + (dir / "runtime").string(),
        "DBUS_SESSION_BUS_ADDRESS=" + harness->bus_address(),
    });
    // --unlock reads the login keyring's password from standard input (and makes the keyring with it).
    if (!harness->keyring_.start({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                                 env, dir / "keyring.log", std::string("kzo-test-password"), false))
        return std::unexpected("gnome-keyring-daemon could not be started");
    std::string why;
    if (!harness->wait_for_keyring(why)) return std::unexpected(why + ": " + harness->logs());
    return harness;
}

SecretServiceHarness::~SecretServiceHarness() {
    keyring_.stop();
    bus_.reset();
}

// Polls every 50 ms, so at most about 600 rounds in 30 s. A round begun just before the deadline
// still finishes, and its call alone may take 5 s. `why` is filled only when the result is false.
bool SecretServiceHarness::wait_for_keyring(std::string& why) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!keyring_.running()) {
            why = "gnome-keyring-daemon exited";
            return false;
        }
        Connection bus(bus_address());
        if (default_collection_path(bus)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why = "gnome-keyring-daemon did not offer an unlocked default collection within 30 s";
    return false;
}

// False when there is no default collection or the call fails; true means that the service
// answered the Lock call.
bool SecretServiceHarness::lock_default_collection() {
    Connection bus(bus_address());
    const auto path = default_collection_path(bus);
    if (!path) return false;
    const gchar* paths[] = {path->c_str(), nullptr};
    GVariant* reply = bus.call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                               g_variant_new("(^ao)", paths));
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

// SearchItems returns unlocked and locked matches apart. Both lists are read, so items are still
// found after lock_default_collection(). An item whose label cannot be fetched is skipped.
std::vector<std::string> SecretServiceHarness::item_labels(const std::string& service,
                                                           const std::string& entry) {
    Connection bus(bus_address());
    GVariantBuilder* attributes = g_variant_builder_new(G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(attributes, "{ss}", "service", service.c_str());
    g_variant_builder_add(attributes, "{ss}", "entry", entry.c_str());
    GVariant* reply = bus.call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "SearchItems",
                               g_variant_new("(a{ss})", attributes));
    // g_variant_new ended the builder but did not take over this reference, so it is dropped here
    // whether or not the call succeeded.
    g_variant_builder_unref(attributes);
    std::vector<std::string> labels;
    if (reply == nullptr) return labels;
    gchar** unlocked = nullptr;
    gchar** locked = nullptr;
    // "^ao" allocates fresh string arrays, which is why they are freed with g_strfreev apart from
    // the reply.
    g_variant_get(reply, "(^ao^ao)", &unlocked, &locked);
    for (gchar** list : {unlocked, locked}) {
        for (gchar** path = list; path != nullptr && *path != nullptr; ++path) {
            GVariant* got = bus.call(*path, "org.freedesktop.DBus.Properties", "Get",
                                     g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Label"));
            if (got == nullptr) continue;
            GVariant* value = nullptr;
            g_variant_get(got, "(v)", &value);
            labels.emplace_back(g_variant_get_string(value, nullptr));
            g_variant_unref(value);
            g_variant_unref(got);
        }
    }
    g_strfreev(unlocked);
    g_strfreev(locked);
    g_variant_unref(reply);
    return labels;
}

void SecretServiceHarness::pause_bus() {
    bus_->pause();
}

void SecretServiceHarness::resume_bus() {
    bus_->resume();
}

std::string SecretServiceHarness::logs() const {
    return "[bus] " + (bus_ ? bus_->log() : std::string()) + " [keyring] " +
           read_text_file(folder() / "keyring.log");
}

}  // namespace kzo::testing
