#pragma once
// Secrets in the settings: the stored forms the list file holds in their place, and the process-wide
// handle on the credential store through which "keychain:" references are read.
//
// Stored forms, tested in this order:
//   "keychain:<service>/<prefix>/<label>"  a reference to a credential-store entry
//   "plain:keychain:..." / "plain:plain:..."  a secret that itself begins with a reserved prefix
//   "dpapi:<base64>"  the secret sealed for this user (platform::seal_bytes)
//   anything else  the secret in the clear
// Log lines about secrets go to the target "kzo_app::secrets" and name the entry label, never the secret.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/secrets/keychain.hpp"

namespace kzo::model {

inline constexpr std::string_view kSecretsLogTarget = "kzo_app::secrets";
// The credential-store service under which this program keeps its entries.
inline constexpr std::string_view kKeychainService = "KivoDownloadManager";

// --- The per-thread switch ------------------------------------------------------------------------

// While on, resolve_sign_in_secret gives every stored text back unchanged and the settings writers
// write every secret as the record holds it. Off unless a save or a backup check runs on this thread.
bool stored_secrets_mode();
void set_stored_secrets_mode(bool on);

// Turns the switch on for its lifetime and puts the previous state back.
class StoredSecretsScope {
  public:
    StoredSecretsScope() : previous_(stored_secrets_mode()) { set_stored_secrets_mode(true); }
    ~StoredSecretsScope() { set_stored_secrets_mode(previous_); }
    StoredSecretsScope(const StoredSecretsScope&) = delete;
    StoredSecretsScope& operator=(const StoredSecretsScope&) = delete;

  private:
    bool previous_;
};

// --- Stored forms -----------------------------------------------------------------------------------

struct KeychainReference {
    std::string service;
    std::string entry;
    bool operator==(const KeychainReference&) const = default;
};

// "keychain:<service>/<entry>" with a non-empty service and an entry that is non-empty and holds a "/".
std::optional<KeychainReference> parse_keychain_reference(std::string_view text);
// "plain:" before a text that begins with "keychain:" (9 characters at least) or "plain:" (6 at least):
// that text.
std::optional<std::string> unwrap_plain_secret(std::string_view text);
// The part of an entry name after its first "/", or the whole name.
std::string_view entry_label(std::string_view entry);

// The text a settings value holds in place of a secret: empty stays empty, anything else is sealed for
// this user ("dpapi:" and Base64). Sealing that fails is logged and gives the empty text: a secret is
// never written in the clear in its place.
std::string seal_secret(std::string_view secret);

// --- The credential-store handle --------------------------------------------------------------------

enum class KeychainAvailability { Undetermined, NoKeychain };

// What the credential store was found to be, for the Options page: nothing tried yet, answering, there but
// locked (we never prompt to unlock it), or not there at all.
enum class KeychainState : std::uint8_t { Available = 1, Locked = 3, Unavailable = 4, Unprobed = 255 };

// One per process, made on first use. The entry-name prefix ties references to this data folder, so a
// list file copied from another data folder (or crafted) cannot make us read entries that are not ours.
// A secret on its way into the store: its label, the label it had before and the store's description.
struct QueuedSecret {
    std::string label;
    std::string former_label;
    std::string description;
    std::string secret;
};

// What the "sign-ins" thread tells its watcher: it has work, it has none left, or it stored a secret (the
// next save writes that secret's reference).
enum class SignInWork : std::uint8_t { Working, Idle, Stored };

class KeychainHandle {
  public:
    KeychainHandle(std::shared_ptr<platform::Keychain> store, std::string service, std::string entry_prefix);
    // Stops the "sign-ins" thread after the call it is in; secrets it did not store stay in the settings.
    ~KeychainHandle();
    KeychainHandle(const KeychainHandle&) = delete;
    KeychainHandle& operator=(const KeychainHandle&) = delete;

    const std::string& service() const { return service_; }
    const std::string& entry_prefix() const { return entry_prefix_; }
    platform::Keychain& store() const { return *store_; }

    // The entry name of a label ("debrid/7" -> "<prefix>/debrid/7") and its whole reference text.
    std::string entry_name(std::string_view label) const;
    std::string reference(std::string_view label) const;
    // Whether a reference names our service and one of this data folder's entries.
    bool owns(const KeychainReference& ref) const;

    KeychainAvailability availability() const;
    // Marks "no credential store", but only while undetermined.
    void mark_no_keychain();
    // What the store calls found: the first answer makes it Available, a locked store Locked, "no store"
    // before any answer Unavailable; other failures change nothing, and Locked or Unavailable stays for the
    // run. Each change of state is logged once.
    void note_store_call(const std::optional<platform::KeychainErrorKind>& failure);
    KeychainState state() const;

    std::optional<std::string> remembered(std::string_view service, std::string_view entry) const;
    void remember(std::string service, std::string entry, std::string secret);
    // After an entry was removed from the store: the same secret entered again must be stored again.
    void forget(std::string_view service, std::string_view entry);
    // Entries this run wrote or is about to write: a file that refers to one may still be on its way, so
    // the sweep of unreferenced entries leaves them (and the remembered ones) alone.
    void note_writing(std::string service, std::string entry);
    bool known_this_run(std::string_view service, std::string_view entry) const;
    // A secret the store took but did not give back as written stays in the settings while it is unchanged,
    // rather than being written (and warned about) again at every save.
    std::optional<std::string> kept_in_settings(std::string_view entry) const;
    void keep_in_settings(std::string entry, std::string secret);
    void drop_kept_in_settings(std::string_view entry);
    std::optional<std::string> kept_reference(std::string_view label) const;
    void keep_reference(std::string label, std::string reference_text);
    void drop_kept_reference(std::string_view label);
    // The entry names a listing of the store gave (a locked store lists them too, without unlocking), or
    // nothing when the listing failed; either way the listing has ended.
    void note_listing(std::optional<std::vector<std::string>> entries);
    bool listing_ended() const;
    // Whether the last listing that answered held the label's entry.
    bool listed(std::string_view label) const;

    // The store is written only on the "sign-ins" thread, so a save never waits on it: a save queues the
    // secret (a newer value for the entry replaces the older) and writes it sealed until the thread has
    // stored it and read it back.
    void queue_secret(std::string entry, QueuedSecret secret);
    // Starts the thread at the first call, wakes it at the others.
    void wake_worker();
    // Raised by one for every secret stored.
    std::uint64_t stored_count() const;
    // Told from the thread; set before the first wake.
    void set_worker_watcher(std::function<void(SignInWork)> watcher);
    // Until the thread has probed the store and has nothing queued; false when it was never woken.
    bool wait_for_worker();

  private:
    void worker_loop();
    void probe_store();
    void store_queued(const std::string& entry, const QueuedSecret& queued);
    void tell_watcher(SignInWork news);

    std::shared_ptr<platform::Keychain> store_;
    std::string service_;
    std::string entry_prefix_;

    mutable std::mutex mutex_;  // never held across a store read
    KeychainState state_ = KeychainState::Unprobed;
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> remembered_;
    std::map<std::string, std::string, std::less<>> kept_;
    std::set<std::pair<std::string, std::string>, std::less<>> writing_;
    std::map<std::string, std::string, std::less<>> in_settings_;
    bool listing_ended_ = false;
    std::set<std::string, std::less<>> listed_;

    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<std::string, QueuedSecret, std::less<>> queued_;
    bool storing_ = false;
    bool stopping_ = false;
    std::uint64_t stored_count_ = 0;
    std::function<void(SignInWork)> watcher_;
    std::thread worker_;
};

// The entry-name prefix of a data folder: "df-" and the first 16 hex digits of the SHA-256 of its path.
std::string entry_prefix_for(const std::string& data_folder);

// The process-wide handle: made on first use from platform::default_keychain(), kKeychainService and the
// prefix of ipc's data folder.
std::shared_ptr<KeychainHandle> keychain_handle();
// For tests: the handle later calls get; an empty pointer makes the next call build the normal one.
void set_keychain_handle(std::shared_ptr<KeychainHandle> handle);

// The secret a stored text stands for. Never fails: every problem gives the empty text, sometimes with a
// warning and a kept reference that the next save writes back.
std::string resolve_sign_in_secret(std::string_view stored);

// `kivodownloadmanager --forget-sign-ins`: deletes every entry of the service, in the store's order, up to
// the first deletion that fails, and says how many went. No store at all leaves nothing to forget. The
// process's exit status: 0, or 1 after "Error: ..." on `err`.
int forget_sign_ins(platform::Keychain& store, std::string_view service, std::ostream& out,
                    std::ostream& err);

}  // namespace kzo::model
