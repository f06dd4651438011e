/*
 * Stores and finds secrets by service and entry, either in the desktop's Secret Service through
 * libsecret or in a map in memory. A Secret Service operation checks that the library's functions
 * were loaded, makes a Session on its stack, opens it and then runs blocking libsecret calls under
 * the session's one deadline; Session::failure turns GLib errors into KeychainError. The memory
 * store keeps its map, mode, set failures and access records under one mutex. default_keychain()
 * chooses between them: an override first, then the test hook, then the Secret Service.
 */
#include "platform/secrets/keychain.hpp"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <stop_token>
#include <thread>
#include <type_traits>

#include <libsecret/secret.h>

#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/text/text.hpp"

namespace kzo::platform {

// Service "app" with entry "token" and description "work" gives "app/token (work)"; an empty
// description leaves "app/token". The label is only for display: searches here go by the
// attributes.
std::string keychain_item_label(std::string_view service, std::string_view entry,
                                std::string_view description) {
    std::string label;
    label.append(service).append("/").append(entry);
    if (!description.empty()) label.append(" (").append(description).append(")");
    return label;
}

// ---------------------------------------------------------------------------------------------------------
// Secret Service

namespace {

// libsecret and GLib are loaded on the first use of the store: linked in, their start-up alone would cost
// every process several MiB, and most runs (a download from the command line) never ask for a secret.
struct SecretApi {
    // True only when the library opened and every function below was found. Any operation must
    // test it before it makes a Session, because until then a pointer here may be null.
    bool loaded = false;
    // decltype takes each signature from the library's own header without using the function, so
    // nothing here has to be linked.
    decltype(&::g_bus_get_sync) g_bus_get_sync = nullptr;
    decltype(&::g_cancellable_cancel) g_cancellable_cancel = nullptr;
    decltype(&::g_cancellable_new) g_cancellable_new = nullptr;
    decltype(&::g_dbus_connection_set_exit_on_close) g_dbus_connection_set_exit_on_close = nullptr;
    decltype(&::g_dbus_error_is_remote_error) g_dbus_error_is_remote_error = nullptr;
    decltype(&::g_dbus_error_strip_remote_error) g_dbus_error_strip_remote_error = nullptr;
    decltype(&::g_error_free) g_error_free = nullptr;
    decltype(&::g_hash_table_lookup) g_hash_table_lookup = nullptr;
    decltype(&::g_hash_table_unref) g_hash_table_unref = nullptr;
    decltype(&::g_list_free_full) g_list_free_full = nullptr;
    decltype(&::g_main_context_iteration) g_main_context_iteration = nullptr;
    decltype(&::g_main_context_new) g_main_context_new = nullptr;
    decltype(&::g_main_context_pop_thread_default) g_main_context_pop_thread_default = nullptr;
    decltype(&::g_main_context_push_thread_default) g_main_context_push_thread_default = nullptr;
    decltype(&::g_main_context_unref) g_main_context_unref = nullptr;
    decltype(&::g_object_unref) g_object_unref = nullptr;
    decltype(&::secret_attributes_build) secret_attributes_build = nullptr;
    decltype(&::secret_collection_for_alias_sync) secret_collection_for_alias_sync = nullptr;
    decltype(&::secret_collection_get_locked) secret_collection_get_locked = nullptr;
    decltype(&::secret_item_create_sync) secret_item_create_sync = nullptr;
    decltype(&::secret_item_delete_sync) secret_item_delete_sync = nullptr;
    decltype(&::secret_item_get_attributes) secret_item_get_attributes = nullptr;
    decltype(&::secret_item_get_locked) secret_item_get_locked = nullptr;
    decltype(&::secret_item_get_secret) secret_item_get_secret = nullptr;
    // The header's type and error-domain macros expand to calls of functions like this one, which
    // would need linking, so the functions are loaded and called by name.
    decltype(&::secret_service_get_type) secret_service_get_type = nullptr;
    decltype(&::secret_service_open_sync) secret_service_open_sync = nullptr;
    decltype(&::secret_service_search_sync) secret_service_search_sync = nullptr;
    decltype(&::secret_value_get) secret_value_get = nullptr;
    decltype(&::secret_value_new) secret_value_new = nullptr;
    decltype(&::secret_value_unref) secret_value_unref = nullptr;
    decltype(&::secret_error_get_quark) secret_error_get_quark = nullptr;
    decltype(&::g_dbus_error_quark) g_dbus_error_quark = nullptr;
    decltype(&::g_io_error_quark) g_io_error_quark = nullptr;
};

// The static is filled once, and threads that come meanwhile wait for it. A failed load is kept
// too: later calls see loaded == false and do not try again. The library is never closed, so the
// pointers hold until the process ends.
const SecretApi& secret_api() {
    static const SecretApi table = [] {
        SecretApi api;
        // RTLD_NOW resolves the library's own references here, so a broken installation fails at
        // this line and not in the middle of a later call.
        void* lib = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) return api;
        bool all = true;
        // The slot's own type drives the cast, so name and slot must belong together. dlsym on
        // this handle also searches the library's dependencies, which is how the GLib and GIO
        // functions are found through it.
        auto load = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(lib, name));
            if (slot == nullptr) all = false;
        };
        load(api.g_bus_get_sync, "g_bus_get_sync");
        load(api.g_cancellable_cancel, "g_cancellable_cancel");
        load(api.g_cancellable_new, "g_cancellable_new");
        load(api.g_dbus_connection_set_exit_on_close, "g_dbus_connection_set_exit_on_close");
        load(api.g_dbus_error_is_remote_error, "g_dbus_error_is_remote_error");
        load(api.g_dbus_error_strip_remote_error, "g_dbus_error_strip_remote_error");
        load(api.g_error_free, "g_error_free");
        load(api.g_hash_table_lookup, "g_hash_table_lookup");
        load(api.g_hash_table_unref, "g_hash_table_unref");
        load(api.g_list_free_full, "g_list_free_full");
        load(api.g_main_context_iteration, "g_main_context_iteration");
        load(api.g_main_context_new, "g_main_context_new");
        load(api.g_main_context_pop_thread_default, "g_main_context_pop_thread_default");
        load(api.g_main_context_push_thread_default, "g_main_context_push_thread_default");
        load(api.g_main_context_unref, "g_main_context_unref");
        load(api.g_object_unref, "g_object_unref");
        load(api.secret_attributes_build, "secret_attributes_build");
        load(api.secret_collection_for_alias_sync, "secret_collection_for_alias_sync");
        load(api.secret_collection_get_locked, "secret_collection_get_locked");
        load(api.secret_item_create_sync, "secret_item_create_sync");
        load(api.secret_item_delete_sync, "secret_item_delete_sync");
        load(api.secret_item_get_attributes, "secret_item_get_attributes");
        load(api.secret_item_get_locked, "secret_item_get_locked");
        load(api.secret_item_get_secret, "secret_item_get_secret");
        load(api.secret_service_get_type, "secret_service_get_type");
        load(api.secret_service_open_sync, "secret_service_open_sync");
        load(api.secret_service_search_sync, "secret_service_search_sync");
        load(api.secret_value_get, "secret_value_get");
        load(api.secret_value_new, "secret_value_new");
        load(api.secret_value_unref, "secret_value_unref");
        load(api.secret_error_get_quark, "secret_error_get_quark");
        load(api.g_dbus_error_quark, "g_dbus_error_quark");
        load(api.g_io_error_quark, "g_io_error_quark");
        api.loaded = all;
        return api;
    }();
    return table;
}

const SecretSchema& item_schema() {
    static const SecretSchema schema = [] {
        // Zeroed first: the attribute after the last one set has a null name, which ends the list.
        SecretSchema s{};
        // The schema keeps this pointer and reads it as a C string, so the constant must be
        // zero-terminated and outlive the schema.
        s.name = SecretServiceKeychain::kSchemaName.data();
        // With no flags the schema's name takes part in matching, so items stored under another
        // schema name are not found.
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

// The deleters go through the loaded table, so they may run only once it is loaded. unique_ptr
// does not call them for null.
struct GObjectUnref {
    void operator()(gpointer object) const { secret_api().g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { secret_api().g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GHashTableUnref {
    void operator()(GHashTable* table) const { secret_api().g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, GHashTableUnref>;

// A SecretValue is not a GObject: it has a reference count and a release function of its own.
struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_api().secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// A GList of SecretItem references, released with the list.
struct ItemList {
    // Null is GLib's empty list, so a search without matches needs no special case.
    GList* list = nullptr;
    ItemList() = default;
    // Takes over both the nodes and the reference each node holds.
    explicit ItemList(GList* l) : list(l) {}
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ~ItemList() { secret_api().g_list_free_full(list, secret_api().g_object_unref); }
};

// The pointer is borrowed: it is good only while the ItemList that holds the node lives.
SecretItem* item_at(GList* node) {
    return static_cast<SecretItem*>(node->data);
}

// The copies supply the terminating zero that a string_view may lack. The built table has its own
// copies of the strings, so these may go on return; the final nullptr ends the variable argument
// list.
AttributesPtr item_attributes(std::string_view service, std::string_view entry) {
    const std::string s(service);
    const std::string e(entry);
    return AttributesPtr(secret_api().secret_attributes_build(&item_schema(), "service", s.c_str(), "entry",
                                                              e.c_str(), nullptr));
}

// Whether the environment names a session bus. Without one GLib would try X11 autolaunch, which starts
// programs and can wait; we answer "no keychain" instead.
bool session_bus_named() {
    // A set address is enough here; whether anything answers at it shows only when the connection
    // is made.
    if (auto env = env_var("DBUS_SESSION_BUS_ADDRESS"); env && !env->empty()) return true;
    if (auto runtime = env_var("XDG_RUNTIME_DIR"); runtime && !runtime->empty() && runtime->front() == '/') {
        // With XDG_RUNTIME_DIR=/run/user/1000 this looks for a socket at /run/user/1000/bus. A
        // relative or empty directory was refused above.
        const std::string socket = *runtime + "/bus";
        struct stat st {};
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
    }
    return false;
}

// Cancels the call's GCancellable once the time is up, so no libsecret call can wait longer than that.
class Deadline {
  public:
    // The time runs from construction and covers all calls made until stop(), not each one anew.
    // The cancellable must stay alive until the thread is joined.
    Deadline(GCancellable* cancellable, std::chrono::milliseconds timeout)
        : thread_([this, cancellable, timeout](std::stop_token stop) {
              std::unique_lock lock(mutex_);
              // Returns early only when the call has finished and asked the thread to stop.
              wake_.wait_for(lock, stop, timeout, [] { return false; });
              // Tested after the wait, so a call that finished just as the time ran out is not
              // cancelled.
              if (stop.stop_requested()) return;
              // Set before the cancel, so a call that returns because of it already finds
              // expired() true in Session::failure.
              expired_.store(true);
              secret_api().g_cancellable_cancel(cancellable);
          }) {}
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline() { stop(); }

    // May be called twice: Session's destructor stops the thread early, and the destructor here
    // then finds nothing to join. After it returns the thread can no longer touch the cancellable.
    void stop() {
        if (!thread_.joinable()) return;
        thread_.request_stop();
        thread_.join();
    }
    bool expired() const { return expired_.load(); }

  private:
    std::mutex mutex_;
    // The _any kind is needed: only it can wait with a stop token, which lets request_stop() end
    // the wait at once.
    std::condition_variable_any wake_;
    std::atomic<bool> expired_{false};
    // Declared last, so the mutex, the condition and the flag exist before the thread that uses
    // them starts.
    std::jthread thread_;
};

// One conversation with the Secret Service: its own main context for GDBus's callbacks and a deadline for
// everything said. libsecret always uses GLib's shared session connection; we hold it only for the call, so
// the next call looks the bus up again.
class Session {
  public:
    explicit Session(const SecretServiceOptions& options)
        : context_(secret_api().g_main_context_new()),
          cancellable_(secret_api().g_cancellable_new()),
          deadline_(cancellable_, options.timeout) {
        // The thread-default context belongs to the calling thread, so a Session must be made and
        // destroyed on the same thread, and nested ones must end in reverse order.
        secret_api().g_main_context_push_thread_default(context_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ~Session() {
        // The order matters: the service and the connection are released while the context is
        // still this thread's default, so that the loop below can run what their release leaves
        // behind.
        service_.reset();
        connection_.reset();
        // Joins the timer thread before the cancellable it would cancel is released below.
        deadline_.stop();
        // GDBus hands the release of signal subscriptions to the context that made them; run those.
        while (secret_api().g_main_context_iteration(context_, FALSE)) {
        }
        secret_api().g_main_context_pop_thread_default(context_);
        secret_api().g_main_context_unref(context_);
        secret_api().g_object_unref(cancellable_);
    }

    GCancellable* cancellable() const { return cancellable_; }

    // Connects and opens a session with the service; "no keychain" when nothing usable answers.
    KeychainResult<SecretService*> open(bool with_session) {
        // Asked before the first bus call, since that call is what could start the autolaunch.
        if (!session_bus_named()) return std::unexpected(KeychainError::no_keychain());
        // GLib wants the error pointer null before each call. It can be reused for the second call
        // below because a successful first call leaves it null.
        GError* raw = nullptr;
        // This is a reference to the shared connection; releasing it gives back only ours.
        connection_.reset(secret_api().g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable_, &raw));
        if (!connection_) {
            // Taken only so that it is freed; its text is not used.
            GErrorPtr error(raw);
            // Whatever stops us from reaching the bus means there is no store to use.
            return std::unexpected(KeychainError::no_keychain());
        }
        // GLib's shared connection would end the whole process when the bus goes away.
        secret_api().g_dbus_connection_set_exit_on_close(connection_.get(), FALSE);
        // The session is what secrets travel through. read() and write() ask for it; remove() and
        // entries() move no secret and save the exchange.
        const auto flags = with_session ? SECRET_SERVICE_OPEN_SESSION : SECRET_SERVICE_NONE;
        // A null name means the service's default name on the bus.
        service_.reset(secret_api().secret_service_open_sync(secret_api().secret_service_get_type(), nullptr,
                                                             flags, cancellable_, &raw));
        if (!service_) return std::unexpected(failure(raw));
        // Borrowed: the Session keeps the reference, so the pointer must not outlive it.
        return service_.get();
    }

    // Turns a failed call's error into ours, taking ownership of it.
    KeychainError failure(GError* raw) const {
        // Owned from the first line, so each return below frees it.
        GErrorPtr error(raw);
        // Asked first: once the time is up, whatever error the cancelled call gave, or none,
        // counts as a store that does not answer.
        if (deadline_.expired()) return KeychainError::no_keychain();
        if (error == nullptr) return KeychainError::other("Secret Service: the call failed");
        // Error codes are numbered within their domain, so a code means something only after the
        // domain has matched.
        if (error->domain == secret_api().secret_error_get_quark() && error->code == SECRET_ERROR_IS_LOCKED)
            return KeychainError::locked();
        // In these cases nobody owns the service's name, no reply came, or the bus could not start
        // the service. The caller is told that there is no keychain, not shown an error text.
        if (error->domain == secret_api().g_dbus_error_quark()) {
            switch (error->code) {
                case G_DBUS_ERROR_SERVICE_UNKNOWN:
                case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
                case G_DBUS_ERROR_NO_REPLY:
                case G_DBUS_ERROR_TIMEOUT:
                case G_DBUS_ERROR_TIMED_OUT:
                case G_DBUS_ERROR_DISCONNECTED:
                case G_DBUS_ERROR_NO_SERVER:
                case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
                case G_DBUS_ERROR_SPAWN_FORK_FAILED:
                case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
                case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
                case G_DBUS_ERROR_SPAWN_FAILED:
                case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
                case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
                case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
                case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
                case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
                case G_DBUS_ERROR_SPAWN_FILE_INVALID:
                case G_DBUS_ERROR_SPAWN_NO_MEMORY:
                    return KeychainError::no_keychain();
                // Any other code, such as a refused access, goes on to the end and is reported
                // with its text.
                default:
                    break;
            }
        }
        // The connection was lost, or the call was cancelled or timed out; for the caller that is
        // the same as no store.
        if (error->domain == secret_api().g_io_error_quark()) {
            switch (error->code) {
                case G_IO_ERROR_CANCELLED:
                case G_IO_ERROR_CLOSED:
                case G_IO_ERROR_BROKEN_PIPE:
                case G_IO_ERROR_TIMED_OUT:
                    return KeychainError::no_keychain();
                default:
                    break;
            }
        }
        // An error sent by the service has its D-Bus name in front:
        // "GDBus.Error:org.example.Failed: no room" becomes "no room". The message is changed in
        // place, before it is copied below.
        if (secret_api().g_dbus_error_is_remote_error(error.get()))
            secret_api().g_dbus_error_strip_remote_error(error.get());
        return KeychainError::other(std::string("Secret Service: ") + error->message);
    }

    // The collection that new items go to. Never created here: making one asks the user for a password.
    KeychainResult<GObjectPtr<SecretCollection>> default_collection() {
        GError* raw = nullptr;
        GObjectPtr<SecretCollection> collection(secret_api().secret_collection_for_alias_sync(
            service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable_, &raw));
        // Null has two meanings: with an error set the call failed; without one the default alias
        // names no collection. So the error is tested first.
        if (raw != nullptr) return std::unexpected(failure(raw));
        if (!collection)
            return std::unexpected(KeychainError::other("Secret Service: there is no default keyring"));
        return collection;
    }

  private:
    GMainContext* context_;
    GCancellable* cancellable_;
    Deadline deadline_;
    GObjectPtr<GDBusConnection> connection_;
    GObjectPtr<SecretService> service_;
};

}  // namespace

// Connects to nothing: each operation opens a Session of its own with these options.
SecretServiceKeychain::SecretServiceKeychain(SecretServiceOptions options) : options_(std::move(options)) {}

// Has three outcomes: the secret, an empty optional when no item matches, or an error. A caller
// must not take the empty optional for a failure.
KeychainRead SecretServiceKeychain::read(std::string_view service, std::string_view entry) {
    // Must come before the Session, whose constructor already calls through the table.
    if (!secret_api().loaded) return std::unexpected(KeychainError::no_keychain());
    // Declared before the attributes, the items and the value, so it is destroyed after them and
    // their references go while its context still exists.
    Session session(options_);
    auto opened = session.open(true);
    if (!opened) return std::unexpected(opened.error());
    const AttributesPtr attributes = item_attributes(service, entry);
    GError* raw = nullptr;
    // Without SECRET_SEARCH_UNLOCK nothing prompts: locked items come back with no secret loaded.
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
    ItemList items(secret_api().secret_service_search_sync(*opened, &item_schema(), attributes.get(), flags,
                                                           session.cancellable(), &raw));
    if (raw != nullptr) return std::unexpected(session.failure(raw));
    // A null list without an error means that nothing is stored under this service and entry.
    if (items.list == nullptr) return std::optional<std::string>{};

    SecretItem* chosen = nullptr;
    // Takes the first unlocked match. Given a locked item and then an unlocked one, the second is
    // read, so one locked keyring does not hide a copy in an open one.
    for (GList* node = items.list; node != nullptr; node = node->next) {
        if (!secret_api().secret_item_get_locked(item_at(node))) {
            chosen = item_at(node);
            break;
        }
    }
    // The entry exists, but every match is locked, which the caller must be able to tell from a
    // missing one.
    if (chosen == nullptr) return std::unexpected(KeychainError::locked());
    const SecretValuePtr value(secret_api().secret_item_get_secret(chosen));
    if (!value)
        return std::unexpected(KeychainError::other("Secret Service: the secret was not handed over"));
    // The length comes with the data, so a secret with a zero byte inside is not cut there.
    gsize length = 0;
    const gchar* data = secret_api().secret_value_get(value.get(), &length);
    // Copied before the value is released. Null data becomes an empty string, since std::string
    // must not be built from a null pointer.
    std::string text(data == nullptr ? "" : data, data == nullptr ? 0 : length);
    // Bytes that are not UTF-8 give an error, so a caller that gets a string can rely on its
    // encoding.
    if (!is_valid_utf8(text)) return std::unexpected(KeychainError::other(std::string(kNotUtf8Text)));
    return std::optional<std::string>(std::move(text));
}

// Stores the secret in the default collection, in place of any item there with the same
// attributes. The description goes only into the label, so changing it does not make a second
// item.
KeychainResult<> SecretServiceKeychain::write(std::string_view service, std::string_view entry,
                                              std::string_view secret, std::string_view description) {
    if (!secret_api().loaded) return std::unexpected(KeychainError::no_keychain());
    Session session(options_);
    auto opened = session.open(true);
    if (!opened) return std::unexpected(opened.error());
    auto collection = session.default_collection();
    if (!collection) return std::unexpected(collection.error());
    // Creating an item in a locked collection would ask the service to prompt for the password.
    if (secret_api().secret_collection_get_locked(collection->get()))
        return std::unexpected(KeychainError::locked());

    const AttributesPtr attributes = item_attributes(service, entry);
    const std::string label = keychain_item_label(service, entry, description);
    // Takes the size, so the secret needs no terminating zero; the value holds its own copy of the
    // bytes.
    const SecretValuePtr value(
        secret_api().secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GError* raw = nullptr;
    // Without the replace flag each write would add another item with the same attributes, and
    // read() could then pick an old one.
    GObjectPtr<SecretItem> item(secret_api().secret_item_create_sync(
        collection->get(), &item_schema(), attributes.get(), label.c_str(), value.get(),
        SECRET_ITEM_CREATE_REPLACE, session.cancellable(), &raw));
    if (!item) return std::unexpected(session.failure(raw));
    return {};
}

// Deletes every unlocked match. Finding none counts as success, so removing an entry twice is no
// error.
KeychainResult<> SecretServiceKeychain::remove(std::string_view service, std::string_view entry) {
    if (!secret_api().loaded) return std::unexpected(KeychainError::no_keychain());
    Session session(options_);
    auto opened = session.open(false);
    if (!opened) return std::unexpected(opened.error());
    const AttributesPtr attributes = item_attributes(service, entry);
    GError* raw = nullptr;
    ItemList items(secret_api().secret_service_search_sync(*opened, &item_schema(), attributes.get(),
                                                           SECRET_SEARCH_ALL, session.cancellable(), &raw));
    if (raw != nullptr) return std::unexpected(session.failure(raw));
    // Remembered, not returned at once, so the other matches still go. Of three matches with the
    // second locked, the first and third are deleted and the result is "locked".
    bool saw_locked = false;
    for (GList* node = items.list; node != nullptr; node = node->next) {
        // Deleting from a locked collection would prompt; leave those items and say why.
        if (secret_api().secret_item_get_locked(item_at(node))) {
            saw_locked = true;
            continue;
        }
        // The first failure ends the loop; items deleted before it stay deleted.
        if (!secret_api().secret_item_delete_sync(item_at(node), session.cancellable(), &raw))
            return std::unexpected(session.failure(raw));
    }
    if (saw_locked) return std::unexpected(KeychainError::locked());
    return {};
}

KeychainResult<std::vector<std::string>> SecretServiceKeychain::entries(std::string_view service) {
    if (!secret_api().loaded) return std::unexpected(KeychainError::no_keychain());
    Session session(options_);
    auto opened = session.open(false);
    if (!opened) return std::unexpected(opened.error());
    // Only the service is given, and a search matches every item that has at least the attributes
    // asked for, so all entries of the service come back.
    const std::string s(service);
    const AttributesPtr attributes(
        secret_api().secret_attributes_build(&item_schema(), "service", s.c_str(), nullptr));
    GError* raw = nullptr;
    // Locked items are listed too: their names are readable without unlocking.
    ItemList items(secret_api().secret_service_search_sync(*opened, &item_schema(), attributes.get(),
                                                           SECRET_SEARCH_ALL, session.cancellable(), &raw));
    if (raw != nullptr) return std::unexpected(session.failure(raw));
    std::vector<std::string> names;
    for (GList* node = items.list; node != nullptr; node = node->next) {
        // Each call hands over a reference to the table, released at the end of this turn of the
        // loop.
        const AttributesPtr found(secret_api().secret_item_get_attributes(item_at(node)));
        if (!found) continue;
        // The string belongs to the table, so it is copied into names before the table goes.
        const auto* entry = static_cast<const char*>(secret_api().g_hash_table_lookup(found.get(), "entry"));
        // Two keyrings can hold the same entry: "a", "b", "a" gives "a", "b", in the order first
        // met. Items without the attribute are left out.
        if (entry != nullptr && std::find(names.begin(), names.end(), entry) == names.end())
            names.emplace_back(entry);
    }
    return names;
}

// ---------------------------------------------------------------------------------------------------------
// In-memory fake

namespace {
// The two parts stay apart in the key: joined into one string, "ab" with "c" and "a" with "bc"
// would be the same entry.
std::pair<std::string, std::string> key_of(std::string_view service, std::string_view entry) {
    return {std::string(service), std::string(entry)};
}
}  // namespace

// Takes no lock itself: the caller must hold mutex_. LockedListing counts as locked here; read()
// and entries() make their exceptions for it themselves.
std::optional<KeychainError> MemoryKeychain::mode_error() const {
    switch (mode_) {
        case Mode::Available:
            return std::nullopt;
        case Mode::NoKeychain:
            return KeychainError::no_keychain();
        case Mode::Locked:
        case Mode::LockedListing:
            return KeychainError::locked();
    }
    return std::nullopt;
}

KeychainRead MemoryKeychain::read(std::string_view service, std::string_view entry) {
    std::lock_guard lock(mutex_);
    // Noted before any check, so reads that fail or find nothing are counted too.
    reads_.push_back({std::string(service), std::string(entry)});
    auto found = entries_.find(key_of(service, entry));
    // A locked keyring finds no item for an entry it does not have, as the desktop's does.
    if (mode_ == Mode::LockedListing && found == entries_.end()) return std::optional<std::string>{};
    // The mode is asked before the set failure, so with both in force the caller sees the mode's
    // error.
    if (auto error = mode_error()) return std::unexpected(*error);
    if (read_failure_) return std::unexpected(KeychainError::other(*read_failure_));
    if (found == entries_.end()) return std::optional<std::string>{};
    // write() and put() take any bytes, so the check is made here, with the same error as the
    // Secret Service store gives.
    if (!is_valid_utf8(found->second.secret))
        return std::unexpected(KeychainError::other(std::string(kNotUtf8Text)));
    return std::optional<std::string>(found->second.secret);
}

KeychainResult<> MemoryKeychain::write(std::string_view service, std::string_view entry,
                                       std::string_view secret, std::string_view description) {
    std::lock_guard lock(mutex_);
    if (auto error = mode_error()) return std::unexpected(*error);
    if (write_failure_) return std::unexpected(KeychainError::other(*write_failure_));
    // Replaces the whole entry, the old description included.
    entries_[key_of(service, entry)] = Entry{std::string(secret), std::string(description)};
    // Noted only after success, unlike reads: a refused write leaves no trace.
    writes_.push_back({std::string(service), std::string(entry)});
    return {};
}

KeychainResult<> MemoryKeychain::remove(std::string_view service, std::string_view entry) {
    std::lock_guard lock(mutex_);
    if (auto error = mode_error()) return std::unexpected(*error);
    if (remove_failure_) return std::unexpected(KeychainError::other(*remove_failure_));
    // Erasing a missing key does nothing, so this succeeds as the Secret Service store does.
    entries_.erase(key_of(service, entry));
    return {};
}

KeychainResult<std::vector<std::string>> MemoryKeychain::entries(std::string_view service) {
    std::lock_guard lock(mutex_);
    // A locked keyring still gives its names in LockedListing, while read() of one of them says
    // "locked".
    if (auto error = mode_error(); error && mode_ != Mode::LockedListing) return std::unexpected(*error);
    // The failure set for reads applies to listing as well.
    if (read_failure_) return std::unexpected(KeychainError::other(*read_failure_));
    std::vector<std::string> names;
    for (const auto& [key, entry] : entries_)
        if (key.first == service) names.push_back(key.second);
    return names;
}

// Changes only how later calls answer; the stored entries stay and are found again once the mode
// allows it.
void MemoryKeychain::set_mode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

// An empty optional ends the failure. The text reaches the caller through KeychainError::other.
void MemoryKeychain::set_read_failure(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    read_failure_ = std::move(text);
}

void MemoryKeychain::set_write_failure(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    write_failure_ = std::move(text);
}

void MemoryKeychain::set_remove_failure(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    remove_failure_ = std::move(text);
}

// Goes past the mode and the set failures and is not noted as a write, so a test can fill a store
// that refuses write().
void MemoryKeychain::put(std::string_view service, std::string_view entry, std::string_view secret,
                         std::string_view description) {
    std::lock_guard lock(mutex_);
    entries_[key_of(service, entry)] = Entry{std::string(secret), std::string(description)};
}

// Returns a copy, whatever the mode, and is not counted as a read.
std::optional<MemoryKeychain::Entry> MemoryKeychain::peek(std::string_view service,
                                                          std::string_view entry) const {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key_of(service, entry));
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

// Counts the entries of all services together.
std::size_t MemoryKeychain::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// A copy made under the lock, so the caller can go through it while other threads read on.
std::vector<MemoryKeychain::Access> MemoryKeychain::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

std::size_t MemoryKeychain::read_count() const {
    std::lock_guard lock(mutex_);
    return reads_.size();
}

// Starts the read count again from zero; the record of writes is kept.
void MemoryKeychain::clear_reads() {
    std::lock_guard lock(mutex_);
    reads_.clear();
}

std::vector<MemoryKeychain::Access> MemoryKeychain::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

// ---------------------------------------------------------------------------------------------------------
// The process-wide choice

namespace {
// Process-wide: the program keeps its secrets in one keychain, chosen once or set by a test.
std::mutex g_default_mutex;
// Null means that no override is set.
std::shared_ptr<Keychain> g_override;
std::shared_ptr<Keychain> g_memory;
// Process-wide: the keychains made for the choice above, each made once.
std::shared_ptr<MemoryKeychain> g_none;
std::shared_ptr<Keychain> g_secret_service;
}  // namespace

// The lock is held throughout, so two threads that ask first at the same time get the same store.
std::shared_ptr<Keychain> default_keychain() {
    std::lock_guard lock(g_default_mutex);
    if (g_override) return g_override;
    const std::optional<std::string> test = test_hook("KZO_TEST_KEYCHAIN");
    if (test == "memory") {
        // Kept for the whole process, so a secret written through one call's result is found
        // through the next one's.
        if (!g_memory) g_memory = std::make_shared<MemoryKeychain>();
        return g_memory;
    }
    if (test == "none") {
        if (!g_none) {
            g_none = std::make_shared<MemoryKeychain>();
            // Set before the store is handed out, so no caller can see it available.
            g_none->set_mode(MemoryKeychain::Mode::NoKeychain);
        }
        return g_none;
    }
    // Reached when the hook is unset or has another value. Making the store does not touch the bus
    // yet.
    if (!g_secret_service) g_secret_service = std::make_shared<SecretServiceKeychain>();
    return g_secret_service;
}

// Null takes the override away, and the choice by hook applies again. Whoever already holds the
// earlier store keeps using it.
void set_default_keychain(std::shared_ptr<Keychain> store) {
    std::lock_guard lock(g_default_mutex);
    g_override = std::move(store);
}

}  // namespace kzo::platform
