#pragma once
// The user's credential store: entries named by a service and an entry name, each holding one secret text.
// The real store is the desktop's Secret Service; tests use the in-memory fake.

#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kzo::platform {

enum class KeychainErrorKind {
    NoKeychain,  // no credential store answers
    Locked,      // the store is there but locked, and we never prompt to unlock it
    Other,
};

struct KeychainError {
    KeychainErrorKind kind = KeychainErrorKind::Other;
    std::string text;  // "no keychain", "the keychain is locked", or the store's own message

    static KeychainError no_keychain() { return {KeychainErrorKind::NoKeychain, "no keychain"}; }
    static KeychainError locked() { return {KeychainErrorKind::Locked, "the keychain is locked"}; }
    static KeychainError other(std::string message) { return {KeychainErrorKind::Other, std::move(message)}; }
    friend bool operator==(const KeychainError&, const KeychainError&) = default;
};

template <class T = void>
using KeychainResult = std::expected<T, KeychainError>;

// A read gives the secret when the entry exists, nothing when it does not, or an error. A stored value that
// is not valid UTF-8 is the error "not UTF-8".
using KeychainRead = KeychainResult<std::optional<std::string>>;

inline constexpr std::string_view kNotUtf8Text = "not UTF-8";

// Every implementation may be called from any thread at once.
class Keychain {
  public:
    virtual ~Keychain() = default;

    virtual KeychainRead read(std::string_view service, std::string_view entry) = 0;
    // Creates the entry or replaces its secret. The description is shown to people browsing the store.
    virtual KeychainResult<> write(std::string_view service, std::string_view entry, std::string_view secret,
                                   std::string_view description) = 0;
    // Removing an entry that does not exist succeeds.
    virtual KeychainResult<> remove(std::string_view service, std::string_view entry) = 0;
    // The names of the entries kept for a service, each once, in the store's order.
    virtual KeychainResult<std::vector<std::string>> entries(std::string_view service) = 0;
};

struct SecretServiceOptions {
    // Every call gives up after this long (a wedged bus must not hang the caller); giving up is "no
    // keychain".
    std::chrono::milliseconds timeout{5000};
};

// The freedesktop Secret Service through libsecret. Items carry our own schema with the attributes
// "service" and "entry" and go to the default collection. Nothing here ever shows an unlock prompt: a locked
// collection is the error "the keychain is locked".
// The bus is the session bus of the environment at each call: DBUS_SESSION_BUS_ADDRESS, else the user bus
// socket $XDG_RUNTIME_DIR/bus; with neither there is "no keychain". No connection is kept between calls, so a
// bus that went away and came back is found again.
class SecretServiceKeychain final : public Keychain {
  public:
    explicit SecretServiceKeychain(SecretServiceOptions options = {});

    KeychainRead read(std::string_view service, std::string_view entry) override;
    KeychainResult<> write(std::string_view service, std::string_view entry, std::string_view secret,
                           std::string_view description) override;
    KeychainResult<> remove(std::string_view service, std::string_view entry) override;
    KeychainResult<std::vector<std::string>> entries(std::string_view service) override;

    // The schema name that marks our items in the store.
    static constexpr std::string_view kSchemaName = "org.kivodownloadmanager.Secret";

  private:
    SecretServiceOptions options_;
};

// The in-memory fake. It can pretend there is no store, that the store is locked, or that reads or writes
// fail, and it records every read asked of it (so a test can tell whether a store read was made).
class MemoryKeychain final : public Keychain {
  public:
    // LockedListing is a locked desktop keyring: the entries are still listed (their names need no
    // unlocking) and reading a missing entry finds nothing; every other call fails as in Locked.
    enum class Mode { Available, NoKeychain, Locked, LockedListing };

    struct Entry {
        std::string secret;
        std::string description;
    };
    struct Access {
        std::string service;
        std::string entry;
        friend bool operator==(const Access&, const Access&) = default;
    };

    KeychainRead read(std::string_view service, std::string_view entry) override;
    KeychainResult<> write(std::string_view service, std::string_view entry, std::string_view secret,
                           std::string_view description) override;
    KeychainResult<> remove(std::string_view service, std::string_view entry) override;
    KeychainResult<std::vector<std::string>> entries(std::string_view service) override;

    // Mode NoKeychain or Locked makes every call fail with that error.
    void set_mode(Mode mode);
    // While set, reads (or writes, or removals) fail with an error of kind Other and this text.
    void set_read_failure(std::optional<std::string> text);
    void set_write_failure(std::optional<std::string> text);
    void set_remove_failure(std::optional<std::string> text);

    // Stores bytes directly (not UTF-8 ones included), whatever the mode; not recorded as a write.
    void put(std::string_view service, std::string_view entry, std::string_view secret,
             std::string_view description = {});
    // The entry as stored, without recording a read.
    std::optional<Entry> peek(std::string_view service, std::string_view entry) const;
    std::size_t size() const;

    // Every read asked of the store, in order, failed ones included.
    std::vector<Access> reads() const;
    std::size_t read_count() const;
    void clear_reads();
    // Every successful write, in order.
    std::vector<Access> writes() const;

  private:
    std::optional<KeychainError> mode_error() const;

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Entry, std::less<>> entries_;
    Mode mode_ = Mode::Available;
    std::optional<std::string> read_failure_;
    std::optional<std::string> write_failure_;
    std::optional<std::string> remove_failure_;
    std::vector<Access> reads_;
    std::vector<Access> writes_;
};

// The store the program uses. Normally one shared SecretServiceKeychain; with KZO_TEST_KEYCHAIN=memory in
// a test run (platform/files/test_hooks.hpp) one shared MemoryKeychain (it lasts as long as the process),
// with KZO_TEST_KEYCHAIN=none a store that is never there, as on a desktop without a keyring (for tests whose
// programs start again and must find their secrets sealed in the list); a store given to set_default_keychain
// wins over them all.
std::shared_ptr<Keychain> default_keychain();
// For in-process tests; an empty pointer goes back to the normal choice.
void set_default_keychain(std::shared_ptr<Keychain> store);

// The label people see for an entry in the store: "<service>/<entry>", then " (<description>)" if any.
std::string keychain_item_label(std::string_view service, std::string_view entry,
                                std::string_view description);

}  // namespace kzo::platform
