// The proxy's password confirmed with OK lands in the credential store: the list file holds a reference to
// it, never the password, and downloads through a loopback tinyproxy asking for that login still sign in,
// also after a new start from that file. A list file that holds the password in the clear (as older ones
// did) is read, and the next save moves the password into the store.

#include <gtest/gtest.h>

#include "app/core/settings/settings_apply.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tick/credential_state.hpp"
#include "model/secrets.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/secrets/keychain.hpp"
#include "testing/nginx_server.hpp"
#include "testing/tinyproxy_server.hpp"

namespace kzo::app {
namespace {

using namespace core_names;

// tinyproxy reads letters, digits, "-", "." and "_" only.
constexpr std::string_view kPassword = "pw-Kr52-only-in-the-store";

class ProxyPassword : public ::testing::Test {
  protected:
    void SetUp() override {
        store = std::make_shared<platform::MemoryKeychain>();
        model::set_keychain_handle(
            std::make_shared<model::KeychainHandle>(store, std::string(model::kKeychainService), "df-test"));
    }
    void TearDown() override {
        if (core) testing::end_all_runs(core->jobs);
        core.reset();
        model::set_keychain_handle(nullptr);
    }

    std::string list_text() const { return platform::read_file(f.list_path()).value_or(""); }
    // The list saved now and its file once the write landed, which `done` tells.
    std::string saved_list(const std::function<bool(const std::string&)>& done) {
        const std::uint64_t stored = core->keychain ? core->keychain->stored_count() : 0;
        EXPECT_TRUE(save_list(*core));
        // That save sealed a new secret and handed it to the "sign-ins" thread. Once it is stored, the
        // tick finds the list changed, and the save after that writes its reference.
        if (core->keychain && core->keychain->wait_for_worker() && core->keychain->stored_count() > stored) {
            credential_state_step(*core, core->tick);
            EXPECT_TRUE(core->list_unsaved());
            EXPECT_TRUE(save_list(*core));
        }
        EXPECT_TRUE(eventually([&] { return done(list_text()); })) << list_text();
        return list_text();
    }
    // A new start from the list file on disk.
    void start_again() {
        testing::end_all_runs(core->jobs);
        core.reset();
        start_from_file();
    }
    void start_from_file() {
        auto file = model::read_list_file(list_text());
        ASSERT_TRUE(file) << file.error().message;
        model::LoadedList list = empty_store();
        list.settings = file->settings;
        core = f.build(std::move(list));
    }

    CoreFixture f;
    std::shared_ptr<platform::MemoryKeychain> store;
    std::unique_ptr<AppCore> core;
};

TEST_F(ProxyPassword, OkPutsItInTheStoreAndTheProxyStillSignsIn) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_WITHOUT_TINYPROXY();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string password(kPassword);
    auto proxy = kzo::testing::TinyproxyServer::start({.user = "rosa", .password = password});
    ASSERT_TRUE(proxy) << proxy.error();
    const std::string body(64 * 1024, 'q');
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "first.bin", body));
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "second.bin", body));
    core = f.build(empty_store());

    model::Settings edited = *core->settings;
    edited.proxy_mode = 3;
    edited.proxy_host = "127.0.0.1";
    edited.proxy_port = std::to_string(proxy->port());
    edited.proxy_kind = model::ProxyKind::Http;
    edited.proxy_http = edited.proxy_https = true;
    edited.proxy_user = "rosa";
    edited.proxy_pass = password;
    confirm_options(core->settings_targets(), *core->settings, edited, {});
    const std::string text =
        saved_list([](const std::string& t) { return t.find("keychain:") != std::string::npos; });
    EXPECT_EQ(text.find(password), std::string::npos) << text;
    EXPECT_EQ(text.find("dpapi:"), std::string::npos) << "not sealed either\n" << text;
    auto entries = store->entries(model::kKeychainService);
    ASSERT_TRUE(entries);
    EXPECT_EQ(*entries, std::vector<std::string>{"df-test/proxy"});
    EXPECT_EQ(store->read(model::kKeychainService, "df-test/proxy"), platform::KeychainRead(password));

    const fs::path downloads = f.dir.path() / "Downloads";
    fs::create_directories(downloads);
    auto first = testing::run_download_to_end(core->command_context(), nginx->url("/first.bin"),
                                              downloads / "first.bin");
    ASSERT_FALSE(first) << *first << "\n" << proxy->log();
    ASSERT_NO_FATAL_FAILURE(start_again());
    EXPECT_EQ(core->settings->proxy_pass, password);
    auto second = testing::run_download_to_end(core->command_context(), nginx->url("/second.bin"),
                                               downloads / "second.bin");
    ASSERT_FALSE(second) << *second << "\n" << proxy->log();
    EXPECT_EQ(platform::read_file(downloads / "second.bin").value_or(""), body);
    const std::string log = proxy->log();
    EXPECT_NE(log.find("/first.bin"), std::string::npos) << log;
    EXPECT_NE(log.find("/second.bin"), std::string::npos) << log;
}

TEST_F(ProxyPassword, AClearPasswordOfAnOlderFileMovesIntoTheStoreOnTheNextSave) {
    const std::string password(kPassword);
    ASSERT_TRUE(platform::write_text_file(
        f.list_path(),
        R"({"next_id":1,"items":[],"settings":{"proxy_user":"rosa","proxy_pass":")" + password + R"("}})"));
    ASSERT_NO_FATAL_FAILURE(start_from_file());
    EXPECT_EQ(core->settings->proxy_pass, password);
    const std::string text =
        saved_list([](const std::string& t) { return t.find("keychain:") != std::string::npos; });
    EXPECT_EQ(text.find(password), std::string::npos) << text;
    EXPECT_EQ(store->read(model::kKeychainService, "df-test/proxy"), platform::KeychainRead(password));
    ASSERT_NO_FATAL_FAILURE(start_again());
    EXPECT_EQ(core->settings->proxy_pass, password);
}

}  // namespace
}  // namespace kzo::app
