/*
 * Checks how a sign-in secret is sealed, referred to, resolved and forgotten, with an in-memory
 * keychain standing in for the system's. The fixture wraps that store in a handle and installs it
 * through a free function, because resolve_sign_in_secret takes only the stored text and has to
 * find the handle by itself. A test usually puts an entry into the store, resolves a text, then
 * compares the secret with the store's read count, the handle's kept reference and the captured
 * log. The seal key's path is installed the same way, so both have to be set before a test body
 * runs and withdrawn after it. The last test needs none of this: it hands forget_sign_ins a store
 * of its own.
 */
#include "model/secrets.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/settings_file/settings_json.hpp"
#include "platform/runtime/log.hpp"
#include "platform/secrets/keychain.hpp"
#include "platform/secrets/seal.hpp"
#include "testing/temp_dir.hpp"

using namespace kzo;
using model::resolve_sign_in_secret;

namespace {

// Some tests below spell this prefix out inside literal references ("df-test/proxy"), so the two
// have to change together.
constexpr std::string_view kPrefix = "df-test";

class SecretsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test keeps its own pointer to the store that the handle uses, so it can change the
        // store's mode and count reads behind the handle's back.
        store_ = std::make_shared<platform::MemoryKeychain>();
        handle_ = std::make_shared<model::KeychainHandle>(store_, std::string(model::kKeychainService),
                                                          std::string(kPrefix));
        model::set_keychain_handle(handle_);
        // The key lies in the test's own folder, which keeps sealing away from the key of whoever
        // runs the tests.
        platform::set_seal_key_path(dir_.path() / "seal.key");
    }
    void TearDown() override {
        // Both settings outlive the fixture object. Left in place, they would let a later test
        // resolve through this test's store or seal with a key path from this test's folder.
        model::set_keychain_handle(nullptr);
        platform::set_seal_key_path(std::nullopt);
    }

    // Built by the handle, so the reference and the entry that put() writes agree on service and
    // prefix.
    std::string reference(std::string_view label) const { return handle_->reference(label); }
    // Writes straight to the store and bypasses the handle. A value the handle later remembers
    // must therefore have come from a read.
    void put(std::string_view label, std::string_view secret) {
        store_->put(model::kKeychainService, handle_->entry_name(label), secret);
    }

    kzo::testing::TempDir dir_;
    std::shared_ptr<platform::MemoryKeychain> store_;
    std::shared_ptr<model::KeychainHandle> handle_;
    // Capturing starts when the fixture is constructed, before SetUp, so a test that expects no
    // records covers the set-up as well.
    log::Capture log_;
};

TEST(SecretForms, ParseKeychainReference) {
    using R = model::KeychainReference;
    // Only the first slash separates service from entry; later ones belong to the entry, so
    // "svc/df/debrid/7" splits into "svc" and "df/debrid/7".
    EXPECT_EQ(model::parse_keychain_reference("keychain:svc/df/label"), (R{"svc", "df/label"}));
    EXPECT_EQ(model::parse_keychain_reference("keychain:svc/df/debrid/7"), (R{"svc", "df/debrid/7"}));
    // The entry needs a slash of its own with text around it: "keychain:svc/df/label" reads,
    // "keychain:svc/entry" does not. The scheme is case-sensitive and has to stand at the very
    // start.
    for (std::string_view bad : {"keychain:", "keychain:svc", "keychain:/df/x", "keychain:svc/",
                                 "keychain:svc/entry", "Keychain:svc/df/x", "plain:keychain:svc/df/x", ""})
        EXPECT_FALSE(model::parse_keychain_reference(bad)) << bad;
}

TEST(SecretForms, UnwrapPlainAndEntryLabel) {
    // "plain:" is an escape for secrets that themselves begin like a stored form. Exactly one
    // layer comes off, so "plain:plain:x" gives "plain:x".
    EXPECT_EQ(model::unwrap_plain_secret("plain:keychain:x"), "keychain:x");
    EXPECT_EQ(model::unwrap_plain_secret("plain:plain:x"), "plain:x");
    EXPECT_EQ(model::unwrap_plain_secret("plain:plain:"), "plain:");
    // Nothing here needs escaping, so there is no unwrapped value and the whole text is the
    // secret. "plain:keychain" belongs here because it lacks the second colon.
    EXPECT_FALSE(model::unwrap_plain_secret("plain:abc"));
    EXPECT_FALSE(model::unwrap_plain_secret("plain:"));
    EXPECT_FALSE(model::unwrap_plain_secret("plain:keychain"));
    // Everything up to the first slash is dropped and the label's own slashes stay; a name without
    // a slash is its own label.
    EXPECT_EQ(model::entry_label("df-1/debrid/7"), "debrid/7");
    EXPECT_EQ(model::entry_label("proxy"), "proxy");
}

TEST(SecretForms, EntryPrefixDependsOnTheDataFolder) {
    // Nineteen characters are the three of "df-" and sixteen more. The result has to be the same
    // on each call for one folder, and differ between these two.
    EXPECT_EQ(model::entry_prefix_for("/a").size(), 19u);
    EXPECT_TRUE(model::entry_prefix_for("/a").starts_with("df-"));
    EXPECT_EQ(model::entry_prefix_for("/a"), model::entry_prefix_for("/a"));
    EXPECT_NE(model::entry_prefix_for("/a"), model::entry_prefix_for("/b"));
}

TEST_F(SecretsTest, TextsThatAreNoReferenceNeverReachTheStore) {
    struct Case {
        std::string_view stored;
        std::string_view secret;
    };
    // A "dpapi:" text that can't be opened gives an empty secret instead of itself, so sealed text
    // is not mistaken for a password. Without its colon, "dpapi" is an ordinary secret.
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"plain:", "plain:"},
        {"plain:abc", "plain:abc"},
        {"plain:keychain:x", "keychain:x"},
        {"plain:plain:x", "plain:x"},
        {"dpapi:not base64!", ""},
        {"dpapi:AAAA", ""},  // canonical Base64, but no sealed bytes
        {"dpapi", "dpapi"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_sign_in_secret(c.stored), c.secret) << c.stored;
    // The returned secrets alone would not show a needless lookup. The count proves that the text
    // decided, and the empty log that a failed opening is silent.
    EXPECT_EQ(store_->read_count(), 0u);
    EXPECT_TRUE(log_.records().empty()) << log_.text();
}

TEST_F(SecretsTest, SealedSecretsOpenOnlyWithThisUsersKey) {
    std::string sealed = model::seal_secret("hunter2");
    ASSERT_TRUE(sealed.starts_with("dpapi:")) << sealed;
    // Sealing the same secret twice gives different texts, so comparing sealed texts can't tell
    // whether a secret has changed.
    EXPECT_NE(sealed, model::seal_secret("hunter2"));
    EXPECT_EQ(resolve_sign_in_secret(sealed), "hunter2");
    // An empty secret stays empty and gets no "dpapi:" form.
    EXPECT_EQ(model::seal_secret(""), "");
    // Another user's key opens nothing, silently.
    platform::set_seal_key_path(dir_.path() / "other.key");
    EXPECT_EQ(resolve_sign_in_secret(sealed), "");
    EXPECT_TRUE(log_.records().empty());
}

TEST_F(SecretsTest, SealingThatFailsNeverWritesTheSecret) {
    // /dev/null is not a directory, so no key file can be created below it, whatever rights the
    // test runs with.
    platform::set_seal_key_path(std::filesystem::path("/dev/null/no/seal.key"));
    // Failure returns the same empty text as sealing an empty secret does. Only the log record
    // tells the two apart.
    EXPECT_EQ(model::seal_secret("hunter2"), "");
    ASSERT_EQ(log_.records().size(), 1u);
    EXPECT_EQ(log_.records()[0].target, "kzo_app::secrets");
    EXPECT_EQ(log_.text().find("hunter2"), std::string::npos);
}

TEST_F(SecretsTest, FoundEntryIsRememberedAndDropsTheKeptReference) {
    std::string ref = reference("debrid/7");
    // The entry does not exist yet. The store did answer, though, so the log first says where
    // sign-ins are kept and then reports the missing entry, by its label without the prefix.
    EXPECT_EQ(resolve_sign_in_secret(ref), "");
    EXPECT_EQ(log_.text(),
              "sign-ins: kept in the system's keychain\n"
              "sign-ins: debrid/7 can't be read from the keychain (no such entry); its reference is kept\n");
    EXPECT_EQ(handle_->kept_reference("debrid/7"), ref);

    // The same reference now resolves, which shows that a miss is not remembered as final. Success
    // drops the kept reference and stores the secret under service and full entry name.
    put("debrid/7", "token");
    EXPECT_EQ(resolve_sign_in_secret(ref), "token");
    EXPECT_FALSE(handle_->kept_reference("debrid/7"));
    EXPECT_EQ(handle_->remembered(model::kKeychainService, handle_->entry_name("debrid/7")), "token");
    // One read for the miss and one for the hit.
    EXPECT_EQ(store_->read_count(), 2u);
}

TEST_F(SecretsTest, StoreErrorsKeepTheReference) {
    struct Case {
        platform::MemoryKeychain::Mode mode;
        std::optional<std::string> read_failure;
        std::string_view why;
    };
    const Case cases[] = {
        {platform::MemoryKeychain::Mode::Locked, std::nullopt, "the keychain is locked"},
        {platform::MemoryKeychain::Mode::Available, "bus error", "bus error"},
    };
    // Both cases run on the same handle, so the second also shows that the earlier lock has not
    // settled the handle's availability.
    for (const Case& c : cases) {
        store_->set_mode(c.mode);
        store_->set_read_failure(c.read_failure);
        std::string ref = reference("proxy");
        put("proxy", "pw");
        // A fresh capture for each case lets its text be compared whole, without lines from the
        // case before.
        log::Capture capture;
        EXPECT_EQ(resolve_sign_in_secret(ref), "");
        // The store found locked is said once, before the first entry it keeps from us.
        const std::string found = c.mode == platform::MemoryKeychain::Mode::Locked
                                      ? "sign-ins: the keychain is locked; kept in the settings\n"
                                      : "";
        EXPECT_EQ(capture.text(), found + "sign-ins: proxy can't be read from the keychain (" +
                                      std::string(c.why) + "); its reference is kept\n");
        EXPECT_EQ(handle_->kept_reference("proxy"), ref);
        // Neither a lock nor a bus error tells whether there is a keychain, so the question stays
        // open.
        EXPECT_EQ(handle_->availability(), model::KeychainAvailability::Undetermined);
    }
}

TEST_F(SecretsTest, NoKeychainIsLearnedOnceAndLaterReferencesAreNotRead) {
    store_->set_mode(platform::MemoryKeychain::Mode::NoKeychain);
    EXPECT_EQ(resolve_sign_in_secret(reference("proxy")), "");
    EXPECT_EQ(handle_->availability(), model::KeychainAvailability::NoKeychain);
    // The handle already knows that there is no keychain, so this reference costs no read and the
    // count stays at one. It still gets its own log line and is still kept.
    EXPECT_EQ(resolve_sign_in_secret(reference("archives")), "");
    EXPECT_EQ(store_->read_count(), 1u);
    EXPECT_EQ(log_.text(),
              "sign-ins: no keychain (no keychain); kept in the settings\n"
              "sign-ins: proxy can't be read from the keychain (no keychain); its reference is kept\n"
              "sign-ins: archives can't be read from the keychain (no keychain); its reference is kept\n");
    EXPECT_TRUE(handle_->kept_reference("archives"));
}

TEST_F(SecretsTest, TheKeychainStateFollowsWhatTheStoreAnswered) {
    using Mode = platform::MemoryKeychain::Mode;
    using State = model::KeychainState;
    struct Step {
        Mode mode;
        std::optional<std::string> read_failure;
        State after;
    };
    // The steps of a case build on one another. A bus error leaves the state as it was, a lock
    // replaces an earlier answer, and a good answer after the lock does not lift it. A missing
    // store counts only if nothing has answered before.
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"an answer, then a bus error, then locked, then answering again",
         {{Mode::Available, std::nullopt, State::Available},
          {Mode::Available, "bus error", State::Available},
          {Mode::Locked, std::nullopt, State::Locked},
          {Mode::Available, std::nullopt, State::Locked}}},
        {"no store before any answer stays so", {{Mode::NoKeychain, std::nullopt, State::Unavailable}}},
        {"no store after an answer is not believed",
         {{Mode::Available, std::nullopt, State::Available},
          {Mode::NoKeychain, std::nullopt, State::Available}}},
        {"a bus error first tells nothing", {{Mode::Available, "bus error", State::Unprobed}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The state lives in the handle, so each case needs a new one to start at Unprobed. The
        // store is shared by all of them.
        handle_ = std::make_shared<model::KeychainHandle>(store_, std::string(model::kKeychainService),
                                                          std::string(kPrefix));
        model::set_keychain_handle(handle_);
        EXPECT_EQ(handle_->state(), State::Unprobed);
        put("proxy", "pw");
        for (const Step& step : c.steps) {
            store_->set_mode(step.mode);
            store_->set_read_failure(step.read_failure);
            (void)resolve_sign_in_secret(reference("proxy"));
            EXPECT_EQ(handle_->state(), step.after);
        }
        // The next case calls put() before its first step sets a mode, so the store has to be back
        // to normal by then.
        store_->set_mode(Mode::Available);
        store_->set_read_failure(std::nullopt);
    }
}

TEST_F(SecretsTest, MalformedReferencesAreRefusedUnread) {
    put("proxy", "pw");
    // These fail on their form alone: no service, no entry, no slash within the entry, or nothing
    // after the prefix.
    for (std::string_view ref : {"keychain:", "keychain:KivoDownloadManager/no-slash",
                                 "keychain:KivoDownloadManager/df-test/", "keychain:/df-test/proxy"}) {
        log::Capture capture;
        EXPECT_EQ(resolve_sign_in_secret(ref), "") << ref;
        EXPECT_EQ(capture.text(), "sign-ins: a keychain reference that doesn't read\n") << ref;
    }
    EXPECT_EQ(store_->read_count(), 0u);
    // Unlike an entry that can't be read, a malformed reference is not kept for writing back.
    EXPECT_FALSE(handle_->kept_reference("proxy"));
}

// Another data folder's entries are this program's (the folder was moved, renamed or copied); another
// program's are never read, and their reference is kept for the next save to write back.
TEST_F(SecretsTest, AnotherFoldersEntriesReadAndAnotherProgramsAreKeptUnread) {
    // Prefix and label match this test's own entry, so the service name alone makes the
    // difference.
    store_->put("OtherProgram", std::string(kPrefix) + "/proxy", "theirs");
    store_->put(model::kKeychainService, "df-elsewhere/proxy", "moved");
    EXPECT_EQ(resolve_sign_in_secret("keychain:KivoDownloadManager/df-elsewhere/proxy"), "moved");
    EXPECT_EQ(handle_->remembered(model::kKeychainService, "df-elsewhere/proxy"), "moved");

    const std::string foreign = "keychain:OtherProgram/df-test/proxy";
    EXPECT_EQ(resolve_sign_in_secret(foreign), "");
    // Filed under the label "proxy", while the kept text still names the other program in full.
    EXPECT_EQ(handle_->kept_reference("proxy"), foreign);
    // An empty secret could also come from an entry that was read and then discarded, so the
    // recorded reads are checked too.
    for (const auto& access : store_->reads()) EXPECT_NE(access.service, "OtherProgram");
}

TEST_F(SecretsTest, StoredFormsModeGivesTextsBackUnchanged) {
    put("proxy", "pw");
    std::string ref = reference("proxy");
    // While this object lives, resolving returns its input as it is. That includes "dpapi:AAAA",
    // which gives an empty secret outside this mode.
    model::StoredSecretsScope stored;
    for (std::string_view text :
         {std::string_view(ref), std::string_view("plain:plain:x"), std::string_view("dpapi:AAAA")})
        EXPECT_EQ(resolve_sign_in_secret(text), text);
    EXPECT_EQ(store_->read_count(), 0u);
}

TEST_F(SecretsTest, StoredFormsModeIsPerThread) {
    model::StoredSecretsScope stored;
    // Starts as true, so a false afterwards can only have been written by the other thread, which
    // has been joined by then.
    bool other_thread_mode = true;
    std::thread([&] { other_thread_mode = model::stored_secrets_mode(); }).join();
    EXPECT_FALSE(other_thread_mode);
    EXPECT_TRUE(model::stored_secrets_mode());
}

// Every secret-bearing member of the settings resolves, in each of its stored forms.
TEST_F(SecretsTest, SettingsResolveEverySecretMember) {
    put("proxy", "proxy-pw");
    put("debrid/7", "debrid-token");
    put("site-rule/a", "rule-pw");
    std::string sealed = model::seal_secret("archive-pw");
    // Mixes the forms on purpose: three references, one sealed text and one escaped plain text, in
    // top-level members as well as in lists of rows and of objects.
    std::string text = R"({"proxy_pass": ")" + reference("proxy") + R"(", "archive_passwords": ")" + sealed +
                       R"(", "site_logins": [["ftp.example", "me", "plain:plain:login"]],)"
                       R"( "site_rules": [{"site": "a", "proxy_pass": ")" +
                       reference("site-rule/a") + R"("}], "debrid_accounts": [{"id": 7, "secret": ")" +
                       reference("debrid/7") + R"("}]})";
    auto s = model::read_settings_json(text);
    ASSERT_TRUE(s.has_value()) << s.error().text();
    EXPECT_EQ(s->proxy_pass, "proxy-pw");
    EXPECT_EQ(s->archive_passwords, "archive-pw");
    // One "plain:" was the escape and the other belongs to the password.
    EXPECT_EQ(s->site_logins[0].password, "plain:login");
    EXPECT_EQ(s->site_rules[0].proxy_pass, "rule-pw");
    EXPECT_EQ(s->debrid_accounts[0].secret, "debrid-token");
}

TEST_F(SecretsTest, ListsThatFailResolveNothing) {
    put("proxy", "pw");
    std::string ref = reference("proxy");
    // The good row comes before the broken one, which lacks its third field. Resolving row by row
    // would read the keychain before the failure showed; the zero count below rules that out.
    auto logins = model::read_settings_json(R"({"site_logins": [["a", "u", ")" + ref + R"("], ["b", "u"]]})");
    EXPECT_FALSE(logins.has_value());
    auto rules = model::read_settings_json(R"({"site_rules": [{"proxy_pass": ")" + ref + R"("}, 5]})");
    EXPECT_FALSE(rules.has_value());
    EXPECT_EQ(store_->read_count(), 0u);
}

}  // namespace

TEST(ForgetSignIns, RemovesEveryEntryOfTheServiceAndSaysHowMany) {
    using Mode = platform::MemoryKeychain::Mode;
    struct Case {
        const char* name;
        Mode mode;
        std::size_t kept_entries;  // besides the other service's
        int status;
        const char* out;
        const char* err;
    };
    // Removal goes by service and ignores the prefix, so entries of both "df-1" and "df-2" go.
    // Having no store at all is a silent success, while a locked one fails with status 1 and keeps
    // its entries.
    const Case cases[] = {
        {"store answers", Mode::Available, 0, 0, "2 sign-in(s) removed from the keychain\n", ""},
        {"no store at all", Mode::NoKeychain, 2, 0, "", ""},
        {"store locked", Mode::Locked, 2, 1, "", "Error: the keychain is locked\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::MemoryKeychain store;
        store.put(model::kKeychainService, "df-1/proxy", "a");
        store.put(model::kKeychainService, "df-2/debrid/3", "b");
        store.put("Another program", "df-1/proxy", "c");
        store.set_mode(c.mode);
        std::ostringstream out, err;
        EXPECT_EQ(model::forget_sign_ins(store, model::kKeychainService, out, err), c.status);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
        // The added one is the other service's entry, which has to survive in each mode.
        EXPECT_EQ(store.size(), c.kept_entries + 1);
        EXPECT_TRUE(store.peek("Another program", "df-1/proxy"));
    }
    // A store that answers but holds nothing still reports its zero, whereas a missing store
    // prints nothing.
    platform::MemoryKeychain empty;
    std::ostringstream out, err;
    EXPECT_EQ(model::forget_sign_ins(empty, model::kKeychainService, out, err), 0);
    EXPECT_EQ(out.str(), "0 sign-in(s) removed from the keychain\n");
}
