// The "Add an account" window over a real core through the program's door, against our stand-in for the
// services on loopback (the off-screen test mode's KZO_TEST_DEBRID): a pasted TorBox token and a Real-Debrid
// code allowed in the browser each add an account to the Options window's working copy, and closing the
// window while the code waits ends the polling.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_subwindows.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "platform/desktop/open_address.hpp"
#include "testing/http_test_server.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using kzo::testing::reply;
using Stage = app::AccountSignIn::Stage;

// A fresh data folder and the off-screen test mode over the services' stand-in.
struct Environment {
    kzo::testing::TempDir data{"account-data"};
    std::unique_ptr<kzo::testing::HttpTestServer> services;
    Environment() {
        auto started = kzo::testing::HttpTestServer::start();
        if (started) services = std::move(*started);
        ::setenv("KZO_DATA_DIR", data.path().c_str(), 1);
        ::setenv("KZO_OFFSCREEN", "1", 1);
        if (services) ::setenv("KZO_TEST_DEBRID", services->url("").c_str(), 1);
    }
    ~Environment() { ::unsetenv("KZO_TEST_DEBRID"); }
};

struct OnTheCore {
    testing::RealCore core{app::testing::empty_store()};
    CoreWindowModel door = core.door();
    WindowsState windows;
    testing::Harness h{{.gpu = false}};
    std::function<void(Ui&)> frame = [this](Ui& root) { options_step(door, windows, root); };
    ~OnTheCore() { core.end_all_runs(); }

    static ViewportId vp() { return dialog_window_id("opt-account"); }
    std::string dump() const { return h.access_dump(vp()); }
    // The Options window, then its account window for `service`; the window's state as handed over.
    app::AccountDialogState open(model::DebridService service) {
        windows.waiting.push_back(app::WindowRequest{app::WindowKind::Options, 4});
        h.run(frame, 2);
        OptionsSubwindow r;
        r.kind = OptionsSubwindow::Kind::Account;
        r.account = app::new_account_dialog_state();
        r.account.service = service;
        app::AccountDialogState kept = r.account;
        open_options_state(h.ctx())->request = std::move(r);
        h.run(frame, 2);
        h.focus_window(vp(), true);
        h.run_until_idle(frame);
        return kept;
    }
    void click(std::string_view query) {
        const bool there = until([&] { return h.ctx().access().query(vp(), query) != nullptr; });
        ASSERT_TRUE(there) << query << "\n" << dump();
        const AccessNode* n = h.ctx().access().query(vp(), query);
        h.click(n->bounds.centre(), vp());
        h.run_until_idle(frame);
    }
    // Frames go on (the sign-in answers in its own time) until `done` holds.
    bool until(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            h.run(frame);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool shows(std::string_view text) {
        return until([&] { return dump().find(text) != std::string::npos; });
    }
    const std::vector<model::DebridAccount>& accounts() {
        return open_options_state(h.ctx())->open.edited.debrid_accounts;
    }
    // The same, none while the Options window is closed.
    std::vector<model::DebridAccount> accounts_or_none() {
        const OptionsState* open = open_options_state(h.ctx());
        return open != nullptr ? open->open.edited.debrid_accounts : std::vector<model::DebridAccount>{};
    }
};

TEST(AccountOnTheCore, APastedTorBoxTokenAddsTheAccount) {
    Environment env;
    ASSERT_TRUE(env.services);
    ASSERT_TRUE(platform::offscreen_test_mode()) << "the off-screen mode is read once: run this test alone";
    env.services->route("/torbox/v1/api/user/me",
                        reply(200, R"({"success":true,"data":{"email":"c@x.org","plan":2,)"
                                   R"("premium_expires_at":"2999-01-01T00:00:00Z"}})"));
    OnTheCore w;
    (void)w.open(model::DebridService::TorBox);
    w.click("text-input:Or paste your API token:");
    w.h.type(" tok-1 ");
    w.h.run_until_idle(w.frame);
    w.click("button:Use the token");
    ASSERT_TRUE(w.shows("Signed in as \u2066c@x.org\u2069")) << w.dump();
    w.click("button:OK");
    ASSERT_EQ(w.accounts().size(), 1u);
    EXPECT_EQ(w.accounts()[0].id, 1u);
    EXPECT_EQ(w.accounts()[0].service, model::DebridService::TorBox);
    EXPECT_EQ(w.accounts()[0].user, "c@x.org");
    EXPECT_EQ(w.accounts()[0].secret, R"({"kind":"token","token":"tok-1"})")
        << "the token without its blanks";
    EXPECT_EQ(env.services->hits("/torbox/v1/api/user/me"), 1u);
}

void device_routes(kzo::testing::HttpTestServer& services, bool allowed, int interval = 1) {
    services.route(
        "/realdebrid/oauth/v2/device/code",
        reply(200, R"({"device_code":"DEV","user_code":"ABCD","interval":)" + std::to_string(interval) +
                       R"(,"expires_in":600,)"
                       R"("verification_url":"https://real-debrid.com/device"})"));
    const auto pending = reply(403, R"({"error":"authorization_pending","error_code":99})");
    if (allowed)
        services.route_sequence("/realdebrid/oauth/v2/device/credentials",
                                {pending, reply(200, R"({"client_id":"CID","client_secret":"CS"})")});
    else
        services.route("/realdebrid/oauth/v2/device/credentials", pending);
    services.route("/realdebrid/oauth/v2/token",
                   reply(200, R"({"access_token":"acc","expires_in":3600,"refresh_token":"REF"})"));
    services.route("/realdebrid/rest/1.0/user",
                   reply(200, R"({"username":"ann","premium":0,"type":"free"})"));
}

TEST(AccountOnTheCore, ARealDebridCodeAllowedInTheBrowserAddsTheAccount) {
    Environment env;
    ASSERT_TRUE(env.services);
    ASSERT_TRUE(platform::offscreen_test_mode()) << "the off-screen mode is read once: run this test alone";
    device_routes(*env.services, true);
    OnTheCore w;
    (void)w.open(model::DebridService::RealDebrid);
    w.click("button:Sign in in the browser");
    ASSERT_TRUE(w.shows("Signed in as \u2066ann\u2069")) << w.dump();
    w.click("button:OK");
    ASSERT_EQ(w.accounts().size(), 1u);
    EXPECT_EQ(w.accounts()[0].service, model::DebridService::RealDebrid);
    EXPECT_EQ(w.accounts()[0].secret,
              R"({"kind":"oauth","client_id":"CID","client_secret":"CS","refresh_token":"REF"})");
}

TEST(AccountOnTheCore, ClosingWhileTheCodeWaitsEndsThePolling) {
    Environment env;
    ASSERT_TRUE(env.services);
    ASSERT_TRUE(platform::offscreen_test_mode()) << "the off-screen mode is read once: run this test alone";
    device_routes(*env.services, false);
    OnTheCore w;
    const app::AccountDialogState s = w.open(model::DebridService::RealDebrid);
    w.click("button:Sign in in the browser");
    ASSERT_TRUE(w.shows("ABCD")) << w.dump();
    ASSERT_TRUE(w.until([&] { return env.services->hits("/realdebrid/oauth/v2/device/credentials") >= 1; }));
    w.h.close_window(OnTheCore::vp());
    w.h.run_until_idle(w.frame);
    EXPECT_TRUE(s.stop->load());
    // The sign-in posts Idle once it gave up, and then no thread is left to ask again.
    EXPECT_TRUE(w.until([&] { return s.slot->current().stage == Stage::Idle; })) << "the polling ended";
    EXPECT_TRUE(w.accounts().empty());
    EXPECT_EQ(env.services->hits("/realdebrid/oauth/v2/token"), 0u);
}

// A wait of ten minutes between looks, so only the window letting go can end it soon: the account window
// replaced by "Add..." again, or the Options window closed, each ends the wait before a single look.
TEST(AccountOnTheCore, TheCodeWaitEndsAtOnceWhenItsWindowIsReplacedOrOptionsCloses) {
    Environment env;
    ASSERT_TRUE(env.services);
    ASSERT_TRUE(platform::offscreen_test_mode()) << "the off-screen mode is read once: run this test alone";
    device_routes(*env.services, false, 600);
    for (const bool replaced : {true, false}) {
        OnTheCore w;
        const app::AccountDialogState s = w.open(model::DebridService::RealDebrid);
        const std::size_t looks = env.services->hits("/realdebrid/oauth/v2/device/credentials");
        w.click("button:Sign in in the browser");
        ASSERT_TRUE(w.shows("ABCD")) << w.dump();
        const ViewportId options = dialog_window_id(kOptionsId);
        if (replaced) {
            open_options_state(w.h.ctx())->page = 7;  // Accounts
            w.h.run(w.frame, 2);
            const AccessNode* add = w.h.ctx().access().query(options, "button:Add...");
            ASSERT_NE(add, nullptr) << w.h.access_dump(options);
            w.h.click(add->bounds.centre(), options);
        } else {
            w.h.close_window(options);
        }
        w.h.run(w.frame, 2);
        EXPECT_TRUE(w.until([&] { return s.slot->current().stage == Stage::Idle; }))
            << (replaced ? "replaced" : "Options closed") << ": the wait ended";
        EXPECT_EQ(env.services->hits("/realdebrid/oauth/v2/device/credentials"), looks) << "no look at all";
        EXPECT_TRUE(w.accounts_or_none().empty());
    }
}

// The code waits ninety seconds between looks and the window stays open, so only the core's own stop can end
// the wait: the stop completes and writes the list well before the next look would come.
TEST(AccountOnTheCore, TheCoreStopsWhileASignInWaitsForItsCode) {
    Environment env;
    ASSERT_TRUE(env.services);
    ASSERT_TRUE(platform::offscreen_test_mode()) << "the off-screen mode is read once: run this test alone";
    device_routes(*env.services, false, 90);
    OnTheCore w;
    model::Item item;
    item.url = "http://127.0.0.1:9/kept-at-exit.bin";
    item.file_name = "kept-at-exit.bin";
    (void)w.core.add(item);
    const app::AccountDialogState s = w.open(model::DebridService::RealDebrid);
    w.click("button:Sign in in the browser");
    ASSERT_TRUE(w.shows("ABCD")) << w.dump();
    const std::size_t looks = env.services->hits("/realdebrid/oauth/v2/device/credentials");

    // Without the stop reaching the wait this hangs until the next look, ninety seconds on.
    const std::string written = w.core.written_at_exit();
    EXPECT_NE(written.find("kept-at-exit.bin"), std::string::npos) << "the list is written\n" << written;
    EXPECT_EQ(s.slot->current().stage, Stage::Idle) << "the sign-in gave up";
    EXPECT_EQ(env.services->hits("/realdebrid/oauth/v2/device/credentials"), looks)
        << "no look after the stop";
    EXPECT_EQ(env.services->hits("/realdebrid/oauth/v2/token"), 0u);
}

// The service takes the request and never answers: only the core's stop can end the sign-in before the
// request's own time limit (30 seconds of silence, and then its tries again), whichever way it signs in.
TEST(AccountOnTheCore, TheCoreStopsWhileASignInWaitsForAServiceThatNeverAnswers) {
    struct Case {
        const char* what;
        model::DebridService service;
        const char* held;   // the request the service holds unanswered
        const char* typed;  // into the token box; none: the browser sign-in
        const char* button;
    };
    const Case cases[] = {
        {"a pasted token", model::DebridService::TorBox, "/torbox/v1/api/user/me", "tok-1",
         "button:Use the token"},
        {"the browser sign-in", model::DebridService::RealDebrid, "/realdebrid/oauth/v2/device/code", nullptr,
         "button:Sign in in the browser"},
    };
    for (const Case& c : cases) {
        Environment env;
        ASSERT_TRUE(env.services);
        ASSERT_TRUE(platform::offscreen_test_mode())
            << "the off-screen mode is read once: run this test alone";
        env.services->hold(c.held);
        OnTheCore w;
        const app::AccountDialogState s = w.open(c.service);
        if (c.typed != nullptr) {
            w.click("text-input:Or paste your API token:");
            w.h.type(c.typed);
            w.h.run_until_idle(w.frame);
        }
        w.click(c.button);
        ASSERT_TRUE(w.until([&] { return env.services->hits(c.held) >= 1; })) << c.what << "\n" << w.dump();

        // The service holds the request until `env` goes: a stop that waits for it never returns.
        (void)w.core.written_at_exit();
        EXPECT_EQ(s.slot->current().stage, Stage::Idle) << c.what << ": the sign-in gave up";
        EXPECT_EQ(env.services->hits(c.held), 1u) << c.what << ": no second try";
    }
}

}  // namespace
}  // namespace kzo::window
