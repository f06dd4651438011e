#include "model/settings_file/settings_secrets.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "model/settings_file/settings_json.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/secrets/seal.hpp"
#include "testing/temp_dir.hpp"

using namespace kzo;
using model::Settings;

namespace {

// The list save twice over: the first seals the secrets and queues them for the "sign-ins" thread, the one
// after that thread is done writes the references of those it stored.
void save_twice(Settings& s, model::KeychainHandle& handle) {
    Settings first = s;
    model::move_secrets_to_keychain(first, handle);
    handle.wait_for_worker();
    model::move_secrets_to_keychain(s, handle);
}

class MoveSecrets : public ::testing::Test {
  protected:
    void SetUp() override {
        store_ = std::make_shared<platform::MemoryKeychain>();
        handle_ =
            std::make_shared<model::KeychainHandle>(store_, std::string(model::kKeychainService), "df-test");
        model::set_keychain_handle(handle_);
        platform::set_seal_key_path(dir_.path() / "seal.key");
    }
    void TearDown() override {
        model::set_keychain_handle(nullptr);
        platform::set_seal_key_path(std::nullopt);
    }

    static Settings with_secrets() {
        Settings s = model::default_settings();
        s.proxy_pass = "proxy-pw";
        s.site_logins = {model::SiteLogin{"ftp.example", "me", "login-pw"}};
        s.site_rules = {model::SiteRule{"a.example", "", false, {}, std::nullopt, "u", "rule-pw"}};
        s.debrid_accounts = {model::DebridAccount{7, model::DebridService::TorBox, true, "", "", "token"}};
        return s;
    }

    kzo::testing::TempDir dir_;
    std::shared_ptr<platform::MemoryKeychain> store_;
    std::shared_ptr<model::KeychainHandle> handle_;
};

// What the list-file save does: stored forms in the record, then the writer in stored-forms mode; the
// next start reads the secrets back from the store.
TEST_F(MoveSecrets, SavedListFileHoldsReferencesThatReadBack) {
    Settings s = with_secrets();
    Settings saved = s;
    save_twice(saved, *handle_);
    EXPECT_EQ(saved.proxy_pass, "keychain:KivoDownloadManager/df-test/proxy");
    EXPECT_EQ(saved.debrid_accounts[0].secret, "keychain:KivoDownloadManager/df-test/debrid/7");
    EXPECT_EQ(saved.archive_passwords, "");
    std::string text;
    {
        model::StoredSecretsScope stored;
        text = *model::settings_to_text(saved);
    }
    for (std::string_view secret : {"proxy-pw", "login-pw", "rule-pw", "token"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;

    // A new process: nothing remembered, everything read from the store.
    model::set_keychain_handle(
        std::make_shared<model::KeychainHandle>(store_, std::string(model::kKeychainService), "df-test"));
    auto back = model::read_settings_json(text);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, s);
}

// Two accounts with one id, or two rules for one site, must not share an entry: each secret reads back as
// its own, in this run and in the next.
TEST_F(MoveSecrets, SecretsWhoseLabelsMeetKeepEntriesOfTheirOwn) {
    Settings s = model::default_settings();
    s.debrid_accounts = {model::DebridAccount{7, model::DebridService::TorBox, true, "", "", "first"},
                         model::DebridAccount{7, model::DebridService::AllDebrid, true, "", "", "second"}};
    s.site_rules = {model::SiteRule{"a.example", "", false, {}, std::nullopt, "u1", "pw-1"},
                    model::SiteRule{"a.example", "", false, {}, std::nullopt, "u2", "pw-2"}};
    s.site_logins = {model::SiteLogin{"ftp.example", "me", "login-1"},
                     model::SiteLogin{"ftp.example", "me", "login-2"}};
    Settings saved = s;
    save_twice(saved, *handle_);
    EXPECT_EQ(saved.debrid_accounts[0].secret, "keychain:KivoDownloadManager/df-test/debrid/7");
    EXPECT_EQ(saved.debrid_accounts[1].secret, "keychain:KivoDownloadManager/df-test/debrid/7-2");
    EXPECT_NE(saved.site_rules[0].proxy_pass, saved.site_rules[1].proxy_pass);
    EXPECT_NE(saved.site_logins[0].password, saved.site_logins[1].password);

    Settings again = s;
    model::move_secrets_to_keychain(again, *handle_);
    EXPECT_EQ(again, saved) << "a second save names every secret alike";

    std::string text;
    {
        model::StoredSecretsScope stored;
        text = *model::settings_to_text(saved);
    }
    model::set_keychain_handle(
        std::make_shared<model::KeychainHandle>(store_, std::string(model::kKeychainService), "df-test"));
    auto back = model::read_settings_json(text);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, s);
}

// Each kind of secret has its entry name and the description the store shows beside it; a rule's site is
// named trimmed, and a rule or login by a hash of its site and user, never the texts themselves.
TEST_F(MoveSecrets, EachSecretIsStoredUnderItsLabelWithItsDescription) {
    Settings s = with_secrets();
    s.proxy_host = "proxy.example";
    s.proxy_port = "3128";
    s.archive_passwords = "one\ntwo";
    s.site_rules[0].site = " a.example\t";
    s.site_rules[0].proxy = "socks5://10.0.0.1:1080";
    s.debrid_accounts[0].user = "ann";
    save_twice(s, *handle_);
    const struct {
        const char* entry;
        const char* description;
        const char* secret;
    } cases[] = {
        {"proxy", "Kivo Download Manager: proxy server proxy.example:3128", "proxy-pw"},
        {"archives/passwords", "Kivo Download Manager: archive passwords", "one\ntwo"},
        {"debrid/7", "Kivo Download Manager: TorBox (ann)", "token"},
        {"siteproxy/361c0b3e68a39729",
         "Kivo Download Manager: proxy server socks5://10.0.0.1:1080 (a.example)", "rule-pw"},
        {"login/72d21bbab23f60cf", "Kivo Download Manager: ftp.example (me)", "login-pw"},
    };
    for (const auto& c : cases) {
        auto entry = store_->peek(model::kKeychainService, std::string("df-test/") + c.entry);
        ASSERT_TRUE(entry) << c.entry;
        EXPECT_EQ(entry->description, c.description) << c.entry;
        EXPECT_EQ(entry->secret, c.secret) << c.entry;
    }
    EXPECT_EQ(store_->size(), std::size(cases));
    EXPECT_EQ(s.site_rules[0].proxy_pass, "keychain:KivoDownloadManager/df-test/siteproxy/361c0b3e68a39729");
    EXPECT_EQ(s.site_logins[0].password, "keychain:KivoDownloadManager/df-test/login/72d21bbab23f60cf");
}

// A rule without a password takes no label, so the next rule of the same site and user gets the plain one.
TEST_F(MoveSecrets, ASiteRuleWithoutAPasswordTakesNoLabel) {
    Settings s = model::default_settings();
    s.site_rules = {model::SiteRule{"a.example", "", false, {}, std::nullopt, "u", ""},
                    model::SiteRule{"a.example", "", false, {}, std::nullopt, "u", "pw"}};
    save_twice(s, *handle_);
    EXPECT_EQ(s.site_rules[0].proxy_pass, "");
    EXPECT_EQ(s.site_rules[1].proxy_pass, "keychain:KivoDownloadManager/df-test/siteproxy/361c0b3e68a39729");
}

// A data folder moved or renamed names its entries otherwise: the references the list holds still read, the
// next save stores each secret under the folder's new name, and one that cannot be read now is written back
// as it was rather than dropped. So is a reference of the names the program gave before.
TEST_F(MoveSecrets, TheReferencesOfAMovedDataFolderAreKept) {
    store_->put(model::kKeychainService, "df-old/proxy", "proxy-pw");
    store_->put(model::kKeychainService, "df-old/debrid/7", "token");
    const std::string moved_proxy = "keychain:KivoDownloadManager/df-old/proxy";
    const std::string moved_debrid = "keychain:KivoDownloadManager/df-old/debrid/7";
    const std::string unread_rule = "keychain:KivoDownloadManager/df-old/site-rule/a.example";
    const std::string unread_login = "keychain:KivoDownloadManager/df-test/site-login/ftp.example/me";
    const std::string foreign = "keychain:OtherProgram/df-old/archive-passwords";
    log::Capture capture;
    auto read = model::read_settings_json(
        R"({"proxy_pass": ")" + moved_proxy + R"(", "archive_passwords": ")" + foreign +
        R"(", "debrid_accounts": [{"id": 7, "secret": ")" + moved_debrid +
        R"("}], "site_rules": [{"site": "a.example", "proxy_user": "u", "proxy_pass": ")" + unread_rule +
        R"("}], "site_logins": [["ftp.example", "me", ")" + unread_login + R"("]]})");
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(read->proxy_pass, "proxy-pw");
    EXPECT_EQ(read->debrid_accounts[0].secret, "token");
    EXPECT_EQ(read->site_rules[0].proxy_pass, "");
    EXPECT_EQ(read->site_logins[0].password, "");
    EXPECT_EQ(read->archive_passwords, "");
    EXPECT_NE(capture.text().find("sign-ins: archive-passwords can't be read from the keychain (not this "
                                  "program's entry); its reference is kept"),
              std::string::npos)
        << capture.text();

    for (int save = 0; save < 2; ++save) {
        Settings saved = *read;
        save_twice(saved, *handle_);
        EXPECT_EQ(saved.proxy_pass, "keychain:KivoDownloadManager/df-test/proxy");
        EXPECT_EQ(saved.debrid_accounts[0].secret, "keychain:KivoDownloadManager/df-test/debrid/7");
        EXPECT_EQ(saved.site_rules[0].proxy_pass, unread_rule);
        EXPECT_EQ(saved.site_logins[0].password, unread_login);
        EXPECT_EQ(saved.archive_passwords, foreign);
    }
    EXPECT_EQ(store_->peek(model::kKeychainService, "df-test/proxy")->secret, "proxy-pw");
    EXPECT_TRUE(store_->peek(model::kKeychainService, "df-old/proxy")) << "the old folder's entry is left";
    for (const auto& access : store_->reads()) EXPECT_NE(access.service, "OtherProgram");
}

// A portable copy gives the store nothing: every secret is sealed in its own list file, and a reference it
// could not read at start is written back as it was.
TEST_F(MoveSecrets, APortableCopySealsEverySecretAndWritesItsKeptReferencesBack) {
    const std::string unread = handle_->reference("debrid/9");
    handle_->keep_reference("debrid/9", unread);
    Settings s = with_secrets();
    s.debrid_accounts.push_back(model::DebridAccount{9, model::DebridService::AllDebrid, true, "", "", ""});
    Settings saved = s;
    model::move_secrets_to_keychain(saved, *handle_, model::SecretHome::ListFile);
    EXPECT_TRUE(store_->writes().empty());
    for (const std::string* stored : {&saved.proxy_pass, &saved.site_logins[0].password,
                                      &saved.site_rules[0].proxy_pass, &saved.debrid_accounts[0].secret})
        EXPECT_TRUE(stored->starts_with("dpapi:")) << *stored;
    EXPECT_EQ(saved.debrid_accounts[1].secret, unread);
    EXPECT_EQ(model::resolve_sign_in_secret(saved.site_rules[0].proxy_pass), "rule-pw");
}

TEST_F(MoveSecrets, RememberedSecretsAreNotStoredAgain) {
    Settings a = with_secrets();
    save_twice(a, *handle_);
    std::size_t writes = store_->writes().size();
    Settings b = with_secrets();
    model::move_secrets_to_keychain(b, *handle_);
    EXPECT_EQ(store_->writes().size(), writes);
    EXPECT_EQ(a, b);
}

TEST_F(MoveSecrets, UnreadableEntryKeepsItsReference) {
    std::string ref = handle_->reference("debrid/7");
    store_->set_mode(platform::MemoryKeychain::Mode::Locked);
    log::Capture capture;
    auto s = model::read_settings_json(R"({"debrid_accounts": [{"id": 7, "secret": ")" + ref + R"("}]})");
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->debrid_accounts[0].secret, "");
    model::move_secrets_to_keychain(*s, *handle_);
    EXPECT_EQ(s->debrid_accounts[0].secret, ref);
}

TEST_F(MoveSecrets, WithoutAStoreSecretsAreSealedNeverClear) {
    store_->set_mode(platform::MemoryKeychain::Mode::NoKeychain);
    log::Capture capture;
    Settings s = with_secrets();
    save_twice(s, *handle_);
    EXPECT_TRUE(s.proxy_pass.starts_with("dpapi:"));
    EXPECT_TRUE(s.debrid_accounts[0].secret.starts_with("dpapi:"));
    EXPECT_EQ(handle_->availability(), model::KeychainAvailability::NoKeychain);
    EXPECT_EQ(model::resolve_sign_in_secret(s.proxy_pass), "proxy-pw");

    // Sealing fails too: the secret is not saved at all.
    platform::set_seal_key_path(std::filesystem::path("/dev/null/no/seal.key"));
    Settings t = with_secrets();
    model::move_secrets_to_keychain(t, *handle_);
    EXPECT_EQ(t.proxy_pass, "");
    EXPECT_EQ(t.site_logins[0].password, "");
    EXPECT_EQ(capture.text().find("proxy-pw"), std::string::npos);
}

TEST_F(MoveSecrets, ALockedStoreIsAskedOnceAndTheSecretsSealed) {
    store_->set_mode(platform::MemoryKeychain::Mode::Locked);
    log::Capture capture;
    Settings first = with_secrets();
    model::move_secrets_to_keychain(first, *handle_);
    handle_->wait_for_worker();
    EXPECT_EQ(handle_->state(), model::KeychainState::Locked);
    EXPECT_TRUE(first.proxy_pass.starts_with("dpapi:"));
    const std::size_t warned = capture.text().size();
    for (int save = 0; save < 3; ++save) {
        Settings again = with_secrets();
        model::move_secrets_to_keychain(again, *handle_);
        handle_->wait_for_worker();
        EXPECT_TRUE(again.proxy_pass.starts_with("dpapi:"));
        EXPECT_EQ(model::resolve_sign_in_secret(again.proxy_pass), "proxy-pw");
    }
    EXPECT_EQ(capture.text().size(), warned) << "no new warning at every save\n" << capture.text();
}

// A store that says it took a secret but gives back something else: it drops the write, alters it, or
// fails the read that follows.
class UnfaithfulKeychain final : public platform::Keychain {
  public:
    enum class Fault { DropsWrite, AltersWrite, FailsRead, RefusesWrite };
    explicit UnfaithfulKeychain(Fault fault) : fault_(fault) {}

    platform::KeychainRead read(std::string_view service, std::string_view entry) override {
        if (fault_ == Fault::FailsRead)
            return std::unexpected(platform::KeychainError::other("the bus went away"));
        return inner_.read(service, entry);
    }
    platform::KeychainResult<> write(std::string_view service, std::string_view entry,
                                     std::string_view secret, std::string_view description) override {
        ++writes;
        if (fault_ == Fault::RefusesWrite)
            return std::unexpected(platform::KeychainError::other("the keyring said no"));
        if (fault_ == Fault::DropsWrite) return {};
        std::string kept(secret);
        if (fault_ == Fault::AltersWrite) kept.pop_back();
        return inner_.write(service, entry, kept, description);
    }
    platform::KeychainResult<> remove(std::string_view service, std::string_view entry) override {
        return inner_.remove(service, entry);
    }
    platform::KeychainResult<std::vector<std::string>> entries(std::string_view service) override {
        return inner_.entries(service);
    }

    int writes = 0;

  private:
    Fault fault_;
    platform::MemoryKeychain inner_;
};

std::size_t count_lines(const log::Capture& capture, log::Level level, std::string_view text) {
    std::size_t n = 0;
    for (const auto& record : capture.records())
        if (record.level == level && record.message == text) ++n;
    return n;
}

TEST_F(MoveSecrets, ASecretThatDoesNotReadBackStaysSealedUntilItChanges) {
    using Fault = UnfaithfulKeychain::Fault;
    const struct {
        Fault fault;
        std::string why;
    } cases[] = {{Fault::DropsWrite, "it reads back otherwise"},
                 {Fault::AltersWrite, "it reads back otherwise"},
                 {Fault::FailsRead, "the bus went away"},
                 {Fault::RefusesWrite, "the keyring said no"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto store = std::make_shared<UnfaithfulKeychain>(c.fault);
        model::KeychainHandle handle(store, std::string(model::kKeychainService), "df-test");
        log::Capture capture;
        const std::string warning =
            "sign-ins: proxy couldn't be written to the keychain (" + c.why + "); kept in the settings";
        for (int save = 0; save < 2; ++save) {
            Settings s = model::default_settings();
            s.proxy_pass = "proxy-pw";
            model::move_secrets_to_keychain(s, handle);
            handle.wait_for_worker();
            EXPECT_TRUE(s.proxy_pass.starts_with("dpapi:")) << s.proxy_pass;
            EXPECT_EQ(model::resolve_sign_in_secret(s.proxy_pass), "proxy-pw");
            std::string text;
            {
                model::StoredSecretsScope stored;
                text = *model::settings_to_text(s);
            }
            EXPECT_EQ(text.find("proxy-pw"), std::string::npos) << "never in the clear\n" << text;
        }
        EXPECT_EQ(store->writes, 1) << "an unchanged secret is not written again";
        EXPECT_EQ(count_lines(capture, log::Level::Warn, warning), 1u) << capture.text();

        Settings changed = model::default_settings();
        changed.proxy_pass = "new-pw";
        model::move_secrets_to_keychain(changed, handle);
        handle.wait_for_worker();
        EXPECT_EQ(store->writes, 2) << "a changed secret is tried again";
    }
}

// A store that holds every write's answer until the test lets it go, and notes the thread that asked.
class HeldKeychain final : public platform::Keychain {
  public:
    platform::KeychainRead read(std::string_view service, std::string_view entry) override {
        return inner_.read(service, entry);
    }
    platform::KeychainResult<> write(std::string_view service, std::string_view entry,
                                     std::string_view secret, std::string_view description) override {
        std::unique_lock lock(mutex_);
        writer_ = platform::current_thread_name();
        // Asked on the saving thread itself, holding would hang the test: refuse instead.
        if (std::this_thread::get_id() == saving_thread_)
            return std::unexpected(platform::KeychainError::other("asked on the saving thread"));
        asked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return let_go_; });
        return inner_.write(service, entry, secret, description);
    }
    platform::KeychainResult<> remove(std::string_view service, std::string_view entry) override {
        return inner_.remove(service, entry);
    }
    platform::KeychainResult<std::vector<std::string>> entries(std::string_view service) override {
        return inner_.entries(service);
    }
    // Whether a write is being held, once one was asked or the saving thread asked itself.
    bool wait_until_asked() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return asked_ || !writer_.empty(); });
        return asked_;
    }
    void let_go() {
        std::lock_guard lock(mutex_);
        let_go_ = true;
        changed_.notify_all();
    }
    std::string writer() const {
        std::lock_guard lock(mutex_);
        return writer_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::thread::id saving_thread_ = std::this_thread::get_id();
    bool asked_ = false;
    bool let_go_ = false;
    std::string writer_;
    platform::MemoryKeychain inner_;
};

// The save never waits on the store: it returns with the secret sealed while the store still holds its
// answer, the "sign-ins" thread stores it, and the next save writes the reference.
TEST_F(MoveSecrets, TheSaveNeverWaitsOnTheStore) {
    auto store = std::make_shared<HeldKeychain>();
    model::KeychainHandle handle(store, std::string(model::kKeychainService), "df-test");
    Settings first = model::default_settings();
    first.proxy_pass = "proxy-pw";
    model::move_secrets_to_keychain(first, handle);
    EXPECT_TRUE(first.proxy_pass.starts_with("dpapi:")) << first.proxy_pass;
    const bool held = store->wait_until_asked();
    EXPECT_EQ(store->writer(), "sign-ins");
    // The window's next save while the write is still held: sealed again, and it returns too.
    Settings meanwhile = model::default_settings();
    meanwhile.proxy_pass = "proxy-pw";
    if (held) model::move_secrets_to_keychain(meanwhile, handle);
    EXPECT_TRUE(meanwhile.proxy_pass.starts_with("dpapi:")) << meanwhile.proxy_pass;
    store->let_go();
    ASSERT_TRUE(held) << "the save asked the store itself";
    ASSERT_TRUE(handle.wait_for_worker());
    EXPECT_GE(handle.stored_count(), 1u);
    Settings second = model::default_settings();
    second.proxy_pass = "proxy-pw";
    model::move_secrets_to_keychain(second, handle);
    EXPECT_EQ(second.proxy_pass, "keychain:KivoDownloadManager/df-test/proxy");
}

// What the store turned out to be is said once, at its first answer; a secret it keeps is said too.
TEST_F(MoveSecrets, TheStoresFirstAnswerIsLoggedOnce) {
    using Mode = platform::MemoryKeychain::Mode;
    const struct {
        Mode mode;
        std::string line;
    } cases[] = {{Mode::Available, "sign-ins: kept in the system's keychain"},
                 {Mode::Locked, "sign-ins: the keychain is locked; kept in the settings"},
                 {Mode::NoKeychain, "sign-ins: no keychain (no keychain); kept in the settings"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto store = std::make_shared<platform::MemoryKeychain>();
        store->set_mode(c.mode);
        model::KeychainHandle handle(store, std::string(model::kKeychainService), "df-test");
        log::Capture capture;
        for (const char* secret : {"one", "two"}) {
            Settings s = model::default_settings();
            s.proxy_pass = secret;
            model::move_secrets_to_keychain(s, handle);
            handle.wait_for_worker();
        }
        EXPECT_EQ(count_lines(capture, log::Level::Info, c.line), 1u) << capture.text();
        EXPECT_EQ(count_lines(capture, log::Level::Info, "sign-ins: proxy kept in the keychain"),
                  c.mode == Mode::Available ? 2u : 0u)
            << capture.text();
    }
}

}  // namespace
