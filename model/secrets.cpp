/*
 * Reads sign-in secrets from their stored forms and moves new ones into the system's keychain.
 * resolve_sign_in_secret picks the form by its prefix and reads a reference through the process's
 * shared KeychainHandle. The other way, queue_secret collects secrets and wake_worker gets a
 * worker thread to store them; it probes the store first if its state is still unknown, and keeps
 * in memory, for the settings, what the store doesn't take. The handle's mutex guards its maps and
 * state, and is released around store and watcher calls.
 */
#include "model/secrets.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdio>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ipc/data_folder.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/secrets/seal.hpp"
#include "platform/text/text.hpp"

namespace kzo::model {

namespace {

constexpr std::string_view kKeychainPrefix = "keychain:";
constexpr std::string_view kPlainPrefix = "plain:";
constexpr std::string_view kSealedPrefix = "dpapi:";
constexpr std::string_view kUnreadableReference = "sign-ins: a keychain reference that doesn't read";

// Per thread: the switch holds for the save or backup check running on this thread only.
thread_local bool t_stored_secrets_mode = false;

// Process-wide: the program reads its sign-ins through one keychain handle (a test may set another).
std::mutex g_handle_mutex;
std::shared_ptr<KeychainHandle> g_handle;

// The caller has checked the prefix. Text that isn't base64, bytes that don't unseal and a result
// that isn't UTF-8 all give an empty secret, with nothing logged.
std::string unseal(std::string_view stored) {
    auto bytes = platform::base64_decode(stored.substr(kSealedPrefix.size()));
    if (!bytes) return {};
    auto plain = platform::unseal_bytes(*bytes);
    if (!plain || !platform::is_valid_utf8(*plain)) return {};
    return std::move(*plain);
}

std::string read_reference(std::string_view stored) {
    auto ref = parse_keychain_reference(stored);
    // A reference can parse and still have no label: "keychain:svc/df-1/" has the entry "df-1/"
    // and nothing after its slash. Without a label there is no key to keep the reference under.
    if (!ref || entry_label(ref->entry).empty()) {
        log::warn(kSecretsLogTarget, kUnreadableReference);
        return {};
    }
    std::shared_ptr<KeychainHandle> handle = keychain_handle();
    std::string label(entry_label(ref->entry));

    // An entry of another data folder is ours too: the folder was moved or renamed, or the list copied, and
    // the next save stores the secret under this folder's name. Another program's entries are never read
    // (a crafted list file must not reach them), but their reference is written back like any other.
    platform::KeychainRead read = std::unexpected(platform::KeychainError::no_keychain());
    if (ref->service != handle->service()) {
        read = std::unexpected(platform::KeychainError::other("not this program's entry"));
    } else if (handle->availability() != KeychainAvailability::NoKeychain) {
        // A locked store is still asked, because availability() reports NoKeychain only for the
        // Unavailable state.
        read = handle->store().read(ref->service, ref->entry);
        // A missing entry counts as an answer here: the read itself worked and holds an empty
        // optional, so the store may become Available.
        handle->note_store_call(read ? std::nullopt : std::optional(read.error().kind));
    }
    // Two levels are tested: that the call worked, and that the entry exists. Only then is an
    // older kept reference dropped.
    if (read && *read) {
        handle->drop_kept_reference(label);
        handle->remember(ref->service, ref->entry, **read);
        return std::move(**read);
    }
    std::string why = read ? std::string("no such entry") : read.error().text;
    log::warn(kSecretsLogTarget,
              "sign-ins: " + label + " can't be read from the keychain (" + why + "); its reference is kept");
    // Kept under the label, without the folder's prefix, so kept_reference finds it whichever data
    // folder the reference named.
    handle->keep_reference(label, std::string(stored));
    return {};
}

}  // namespace

bool stored_secrets_mode() {
    return t_stored_secrets_mode;
}
void set_stored_secrets_mode(bool on) {
    t_stored_secrets_mode = on;
}

std::optional<KeychainReference> parse_keychain_reference(std::string_view text) {
    if (text.size() < kKeychainPrefix.size() || !text.starts_with(kKeychainPrefix)) return std::nullopt;
    std::string_view rest = text.substr(kKeychainPrefix.size());
    auto slash = rest.find('/');
    // The first slash ends the service, and the entry needs a slash of its own.
    // "keychain:svc/df-1/feed" gives service "svc" and entry "df-1/feed"; "keychain:svc/feed"
    // gives nothing.
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    std::string_view entry = rest.substr(slash + 1);
    if (entry.empty() || entry.find('/') == std::string_view::npos) return std::nullopt;
    return KeychainReference{std::string(rest.substr(0, slash)), std::string(entry)};
}

std::optional<std::string> unwrap_plain_secret(std::string_view text) {
    if (!text.starts_with(kPlainPrefix)) return std::nullopt;
    std::string_view rest = text.substr(kPlainPrefix.size());
    // Unwraps only where the rest would itself be taken for a prefix. "plain:keychain:x" gives
    // "keychain:x" and "plain:plain:x" gives "plain:x", but "plain:abc" is a secret that merely
    // begins that way and gives nullopt.
    if (rest.starts_with(kKeychainPrefix) || rest.starts_with(kPlainPrefix)) return std::string(rest);
    return std::nullopt;
}

std::string_view entry_label(std::string_view entry) {
    auto slash = entry.find('/');
    // Cuts at the first slash only, so "df-1/a/b" gives "a/b"; an entry with no slash is its own
    // label.
    return slash == std::string_view::npos ? entry : entry.substr(slash + 1);
}

std::string seal_secret(std::string_view secret) {
    if (secret.empty()) return {};
    auto sealed = platform::seal_bytes(secret);
    if (!sealed) {
        log::warn(kSecretsLogTarget, "sign-ins: a secret can't be sealed (" + sealed.error().text +
                                         "); it is not written in its place");
        // An empty result stands both for an empty secret and for a failed seal; in the second
        // case the clear text is deliberately not returned.
        return {};
    }
    return std::string(kSealedPrefix) + platform::base64_encode(*sealed);
}

KeychainHandle::KeychainHandle(std::shared_ptr<platform::Keychain> store, std::string service,
                               std::string entry_prefix)
    : store_(std::move(store)), service_(std::move(service)), entry_prefix_(std::move(entry_prefix)) {}

KeychainHandle::~KeychainHandle() {
    {
        std::lock_guard lock(mutex_);
        // The worker tests this flag before it looks at the queue, so a round under way is
        // finished but secrets queued after it are not stored. Threads inside wait_for_worker are
        // released as well.
        stopping_ = true;
    }
    wake_.notify_all();
    idle_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void KeychainHandle::queue_secret(std::string entry, QueuedSecret secret) {
    std::lock_guard lock(mutex_);
    // A later secret for the same entry replaces the one still queued. Nothing is notified here:
    // the worker sleeps on until wake_worker is called.
    queued_[std::move(entry)] = std::move(secret);
}

void KeychainHandle::wake_worker() {
    bool working = false;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        // The thread is made on the first wake, even with an empty queue, since it also has the
        // probe to do. If it can't start, the queued secrets stay where they are.
        if (!worker_.joinable()) {
            try {
                worker_ = std::thread([this] { worker_loop(); });
            } catch (const std::system_error& e) {
                // The queue waits for the next wake.
                log::warn(kSecretsLogTarget,
                          std::string("sign-ins: no thread to store them on: ") + e.what());
                return;
            }
        }
        working = !queued_.empty();
    }
    wake_.notify_all();
    // Told after the lock is released, because tell_watcher takes the same non-recursive mutex.
    if (working) tell_watcher(SignInWork::Working);
}

std::uint64_t KeychainHandle::stored_count() const {
    std::lock_guard lock(mutex_);
    return stored_count_;
}

void KeychainHandle::set_worker_watcher(std::function<void(SignInWork)> watcher) {
    std::lock_guard lock(mutex_);
    watcher_ = std::move(watcher);
}

bool KeychainHandle::wait_for_worker() {
    std::unique_lock lock(mutex_);
    if (!worker_.joinable()) return false;
    idle_.wait(lock, [this] {
        // An empty queue is not enough: the worker takes the whole queue at once and then works
        // through it with storing_ set. The state test covers a worker that has started but not
        // yet reached its probe.
        return stopping_ || (!storing_ && queued_.empty() && state_ != KeychainState::Unprobed);
    });
    return true;
}

void KeychainHandle::tell_watcher(SignInWork news) {
    std::function<void(SignInWork)> watcher;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called outside it, so the watcher may call back into the
        // handle.
        watcher = watcher_;
    }
    if (watcher) watcher(news);
}

// Whether the store answers at all, asked once per run by listing our service.
void KeychainHandle::probe_store() {
    auto listed = store_->entries(service_);
    // The listing is noted before the state changes, so whoever sees the probe's state also finds
    // listing_ended() true.
    note_listing(listed ? std::optional(*listed) : std::nullopt);
    KeychainState state = KeychainState::Available;
    if (listed) {
        log::info(kSecretsLogTarget, "sign-ins: kept in the system's keychain");
    } else if (listed.error().kind == platform::KeychainErrorKind::Locked) {
        state = KeychainState::Locked;
        log::info(kSecretsLogTarget, "sign-ins: the keychain is locked; kept in the settings");
    } else {
        state = KeychainState::Unavailable;
        log::info(kSecretsLogTarget,
                  "sign-ins: no keychain (" + listed.error().text + "); kept in the settings");
    }
    std::lock_guard lock(mutex_);
    // A read at load may have found it first.
    if (state_ == KeychainState::Unprobed) state_ = state;
}

namespace {

// The store's word that it took a secret counts only when the entry gives the same text back: a store that
// drops or alters what it was given would otherwise leave the file with a reference to nothing.
platform::KeychainResult<> write_and_read_back(platform::Keychain& store, const std::string& service,
                                               const std::string& entry, const QueuedSecret& queued) {
    auto written = store.write(service, entry, queued.secret, queued.description);
    if (!written) return written;
    auto read = store.read(service, entry);
    if (!read) return std::unexpected(read.error());
    // A missing entry and a different text are treated alike: neither may count as stored.
    if (!*read || **read != queued.secret)
        return std::unexpected(platform::KeychainError::other("it reads back otherwise"));
    return {};
}

}  // namespace

void KeychainHandle::store_queued(const std::string& entry, const QueuedSecret& queued) {
    auto written = write_and_read_back(*store_, service_, entry, queued);
    if (!written) {
        log::warn(kSecretsLogTarget, "sign-ins: " + queued.label + " couldn't be written to the keychain (" +
                                         written.error().text + "); kept in the settings");
        // Only a lock changes the state for the whole store; another failure concerns this one
        // secret, and later ones are still tried.
        if (written.error().kind == platform::KeychainErrorKind::Locked)
            note_store_call(written.error().kind);
        keep_in_settings(entry, queued.secret);
        return;
    }
    log::info(kSecretsLogTarget, "sign-ins: " + queued.label + " kept in the keychain");
    {
        std::lock_guard lock(mutex_);
        // All the maps change under one lock, so no reader finds the secret both remembered as
        // stored and still held for the settings.
        remembered_[{service_, entry}] = queued.secret;
        if (auto it = in_settings_.find(entry); it != in_settings_.end()) in_settings_.erase(it);
        if (auto it = kept_.find(queued.label); it != kept_.end()) kept_.erase(it);
        // The reference may have been kept under the label the sign-in had before; left there, it
        // would go on being returned for that label.
        if (auto it = kept_.find(queued.former_label); it != kept_.end()) kept_.erase(it);
        ++stored_count_;
    }
    tell_watcher(SignInWork::Stored);
}

void KeychainHandle::worker_loop() {
    platform::set_thread_name("sign-ins");
    for (;;) {
        bool probe = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock,
                       [this] { return stopping_ || state_ == KeychainState::Unprobed || !queued_.empty(); });
            if (stopping_) return;
            // The decision to probe and storing_ are set in one locked section, so wait_for_worker
            // can't return between the wake and the work.
            probe = state_ == KeychainState::Unprobed;
            storing_ = true;
        }
        if (probe) probe_store();
        std::map<std::string, QueuedSecret, std::less<>> taken;
        KeychainState state = KeychainState::Unprobed;
        {
            std::lock_guard lock(mutex_);
            // Read once per round and after the probe. If the store locks in mid-round, the
            // remaining secrets are still tried, and each that fails goes to the settings by
            // itself.
            state = state_;
            taken.swap(queued_);
        }
        for (const auto& [entry, queued] : taken) {
            // A store that is not there or locked is not asked: the secrets stay in the settings.
            if (state != KeychainState::Available)
                keep_in_settings(entry, queued.secret);
            else
                store_queued(entry, queued);
        }
        bool idle = false;
        {
            std::lock_guard lock(mutex_);
            storing_ = false;
            // Secrets queued during the round make this false; Idle is then held back, and the
            // next wait returns at once to take them.
            idle = queued_.empty();
        }
        idle_.notify_all();
        if (idle) tell_watcher(SignInWork::Idle);
    }
}

std::string KeychainHandle::entry_name(std::string_view label) const {
    return entry_prefix_ + "/" + std::string(label);
}

std::string KeychainHandle::reference(std::string_view label) const {
    return std::string(kKeychainPrefix) + service_ + "/" + entry_name(label);
}

bool KeychainHandle::owns(const KeychainReference& ref) const {
    if (ref.service != service_) return false;
    std::string_view entry = ref.entry;
    // Needs the prefix, a slash and at least one more character. For the prefix "df-1", "df-1/a"
    // is owned, "df-1/" is too short, and "df-12/a" has a "2" where the slash must be.
    return entry.size() > entry_prefix_.size() + 1 && entry.starts_with(entry_prefix_) &&
           entry[entry_prefix_.size()] == '/';
}

KeychainAvailability KeychainHandle::availability() const {
    std::lock_guard lock(mutex_);
    // Locked and Available both come out as Undetermined: only a store known to be absent is ruled
    // out, and callers needing the difference use state().
    return state_ == KeychainState::Unavailable ? KeychainAvailability::NoKeychain
                                                : KeychainAvailability::Undetermined;
}

void KeychainHandle::mark_no_keychain() {
    // Takes effect only while the state is Unprobed; a store that has already answered stays
    // Available.
    note_store_call(platform::KeychainErrorKind::NoKeychain);
}

// Unprobed can become Available, Locked or Unavailable, and Available can only become Locked.
// Other kinds of error change nothing, since they say nothing about the store as a whole.
void KeychainHandle::note_store_call(const std::optional<platform::KeychainErrorKind>& failure) {
    KeychainState before = KeychainState::Unprobed;
    KeychainState after = KeychainState::Unprobed;
    {
        std::lock_guard lock(mutex_);
        before = state_;
        // Found once, it stays for the run, except that an answering store may turn out locked.
        if (state_ == KeychainState::Locked || state_ == KeychainState::Unavailable) return;
        if (!failure) {
            if (state_ == KeychainState::Unprobed) state_ = KeychainState::Available;
        } else if (*failure == platform::KeychainErrorKind::Locked) {
            state_ = KeychainState::Locked;
        } else if (*failure == platform::KeychainErrorKind::NoKeychain && state_ == KeychainState::Unprobed) {
            state_ = KeychainState::Unavailable;
        }
        after = state_;
    }
    // Logged on a change only, and after the lock is released, so repeated reads don't repeat the
    // line.
    if (after == before) return;
    switch (after) {
        case KeychainState::Available:
            log::info(kSecretsLogTarget, "sign-ins: kept in the system's keychain");
            break;
        case KeychainState::Locked:
            log::info(kSecretsLogTarget, "sign-ins: the keychain is locked; kept in the settings");
            break;
        case KeychainState::Unavailable:
            log::info(kSecretsLogTarget, "sign-ins: no keychain (" +
                                             platform::KeychainError::no_keychain().text +
                                             "); kept in the settings");
            break;
        case KeychainState::Unprobed:
            break;
    }
}

KeychainState KeychainHandle::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::optional<std::string> KeychainHandle::remembered(std::string_view service,
                                                      std::string_view entry) const {
    std::lock_guard lock(mutex_);
    auto it = remembered_.find(std::pair<std::string, std::string>(service, entry));
    if (it == remembered_.end()) return std::nullopt;
    return it->second;
}

void KeychainHandle::remember(std::string service, std::string entry, std::string secret) {
    std::lock_guard lock(mutex_);
    remembered_[{std::move(service), std::move(entry)}] = std::move(secret);
}

void KeychainHandle::forget(std::string_view service, std::string_view entry) {
    std::lock_guard lock(mutex_);
    auto it = remembered_.find(std::pair<std::string, std::string>(service, entry));
    // Drops the remembered text only. An entry named through note_writing stays in writing_, so
    // known_this_run can still be true for it.
    if (it != remembered_.end()) remembered_.erase(it);
}

void KeychainHandle::note_writing(std::string service, std::string entry) {
    std::lock_guard lock(mutex_);
    // Meant to come before the write, going by its use in known_this_run: the name then counts as
    // known although no secret is remembered for it yet.
    writing_.emplace(std::move(service), std::move(entry));
}

bool KeychainHandle::known_this_run(std::string_view service, std::string_view entry) const {
    std::pair<std::string, std::string> key(service, entry);
    std::lock_guard lock(mutex_);
    return writing_.contains(key) || remembered_.contains(key);
}

std::optional<std::string> KeychainHandle::kept_in_settings(std::string_view entry) const {
    std::lock_guard lock(mutex_);
    auto it = in_settings_.find(entry);
    if (it == in_settings_.end()) return std::nullopt;
    return it->second;
}

void KeychainHandle::keep_in_settings(std::string entry, std::string secret) {
    std::lock_guard lock(mutex_);
    // Holds the secret itself, keyed by the full entry name. This differs from kept_, which holds
    // the text of a reference and is keyed by the label.
    in_settings_[std::move(entry)] = std::move(secret);
}

void KeychainHandle::drop_kept_in_settings(std::string_view entry) {
    std::lock_guard lock(mutex_);
    if (auto it = in_settings_.find(entry); it != in_settings_.end()) in_settings_.erase(it);
}

std::optional<std::string> KeychainHandle::kept_reference(std::string_view label) const {
    std::lock_guard lock(mutex_);
    auto it = kept_.find(label);
    if (it == kept_.end()) return std::nullopt;
    return it->second;
}

void KeychainHandle::keep_reference(std::string label, std::string reference_text) {
    std::lock_guard lock(mutex_);
    kept_[std::move(label)] = std::move(reference_text);
}

void KeychainHandle::drop_kept_reference(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (auto it = kept_.find(label); it != kept_.end()) kept_.erase(it);
}

void KeychainHandle::note_listing(std::optional<std::vector<std::string>> entries) {
    std::lock_guard lock(mutex_);
    // A failed listing counts as ended too, so waiting for the end doesn't depend on success. It
    // leaves the earlier names alone, whereas a listing that worked but is empty clears them.
    listing_ended_ = true;
    if (!entries) return;
    listed_.clear();
    for (std::string& name : *entries) listed_.insert(std::move(name));
}

bool KeychainHandle::listing_ended() const {
    std::lock_guard lock(mutex_);
    return listing_ended_;
}

bool KeychainHandle::listed(std::string_view label) const {
    // Listed names carry the folder's prefix, so a label stored only under another data folder is
    // not found.
    const std::string name = entry_name(label);
    std::lock_guard lock(mutex_);
    return listed_.contains(name);
}

std::string entry_prefix_for(const std::string& data_folder) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_Digest(data_folder.data(), data_folder.size(), digest.data(), &size, EVP_sha256(), nullptr);
    // Eight bytes of the SHA-256 digest become 16 hex digits, which makes a prefix of 19
    // characters. It depends on the folder's exact text: moving the folder or spelling its path
    // differently gives another prefix.
    return "df-" + platform::lower_hex({reinterpret_cast<const char*>(digest.data()), std::min(size, 8u)});
}

std::shared_ptr<KeychainHandle> keychain_handle() {
    std::lock_guard lock(g_handle_mutex);
    // Made on first use and under the mutex, so threads that ask at the same time share one handle
    // and one worker.
    if (!g_handle) {
        auto folder = ipc::data_folder();
        g_handle =
            std::make_shared<KeychainHandle>(platform::default_keychain(), std::string(kKeychainService),
                                             entry_prefix_for(folder ? folder->string() : std::string()));
    }
    return g_handle;
}

void set_keychain_handle(std::shared_ptr<KeychainHandle> handle) {
    std::lock_guard lock(g_handle_mutex);
    // Callers that hold the former handle keep it alive until they let go. After a null handle,
    // the next keychain_handle() call makes the default one again.
    g_handle = std::move(handle);
}

std::string resolve_sign_in_secret(std::string_view stored) {
    // In this mode the stored text passes through unchanged, so neither the keychain nor the seal
    // is touched.
    if (stored_secrets_mode()) return std::string(stored);
    if (stored.size() >= kKeychainPrefix.size() && stored.starts_with(kKeychainPrefix))
        return read_reference(stored);
    // The result is final and is not resolved again: "plain:keychain:x" means the secret
    // "keychain:x", and no entry is read for it.
    if (auto unwrapped = unwrap_plain_secret(stored)) return std::move(*unwrapped);
    if (stored.size() >= kSealedPrefix.size() && stored.starts_with(kSealedPrefix)) return unseal(stored);
    // Text with none of these forms is the secret itself.
    return std::string(stored);
}

// Removes every entry the store lists for the service, whichever data folder it belongs to.
// Returns an exit status: 0 when all are gone, 1 on an error.
int forget_sign_ins(platform::Keychain& store, std::string_view service, std::ostream& out,
                    std::ostream& err) {
    auto failed = [&err](const platform::KeychainError& error) {
        // Having no keychain means there is nothing to forget, so it succeeds without printing.
        if (error.kind == platform::KeychainErrorKind::NoKeychain) return 0;
        err << i18n::format_named(i18n::translate("Error: {message}"), {{"message", error.text}}) << '\n'
            << std::flush;
        return 1;
    };
    auto names = store.entries(service);
    if (!names) return failed(names.error());
    // Stops at the first failed removal: earlier entries stay removed, later ones remain, and no
    // count is printed.
    for (const std::string& name : *names)
        if (auto removed = store.remove(service, name); !removed) return failed(removed.error());
    out << i18n::format_named(i18n::translate("{count} sign-in(s) removed from the keychain"),
                              {{"count", std::to_string(names->size())}})
        << '\n'
        << std::flush;
    return 0;
}

}  // namespace kzo::model
