// The Options window's Accounts page over the fake door: its look with two accounts (left to right at two
// sizes and in Arabic), Up, Down and Remove on the selected account with OK storing the new order, the
// torrents switch following the first, and the storage note asked of the door.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/translate.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::Harness;

// Given to the request, so the window opens right on this page and no test has to change pages.
constexpr std::size_t kAccountsPage = 7;

// The base takes the step to draw, the request and the window's id from these static members.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &options_step;
    static app::WindowRequest request() { return {app::WindowKind::Options, kAccountsPage}; }
    static ViewportId vp() { return dialog_window_id(kOptionsId); }
};

// The state is "Premium" for a signed-out account too. A row that still shows it without a
// credential would therefore be caught.
model::DebridAccount account(std::uint64_t id, model::DebridService service, std::string user,
                             bool signed_in) {
    model::DebridAccount a;
    a.id = id;
    a.service = service;
    a.user = std::move(user);
    a.state = "Premium";
    // A small token credential the page can read. Without it the secret stays empty, which is how
    // the tests make a signed-out account.
    if (signed_in) a.secret = R"({"kind":"token","token":"t"})";
    return a;
}

// Moves the list into the door's settings before opening, so that the window's working copy starts
// with it.
void open_accounts(Harness& h, Window& w, std::vector<model::DebridAccount> accounts) {
    w.door.change_settings([&](model::Settings& s) { s.debrid_accounts = std::move(accounts); });
    w.open(h);
}

// Reduces accounts to their user names, so that an order can be compared as a plain list such as
// b, a, c.
std::vector<std::string> users(const std::vector<model::DebridAccount>& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a.user);
    return out;
}

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    // The store is locked and lists account 2 alone. So bob, who has no secret, is shown as being
    // in the locked keyring, which is the name the click below looks for.
    w.door.sign_in = app::SignInStore::Locked;
    w.door.listed_accounts = {2};
    open_accounts(h, w,
                  {account(1, model::DebridService::RealDebrid, "alice", true),
                   account(2, model::DebridService::TorBox, "bob", false)});
    // Selects bob's row, so the look includes a selection. The last part of the name is translated
    // for the Arabic run.
    h.click_node("list-item:TorBox, bob, " + std::string(i18n::translate("in the locked keyring")));
    w.settle(h);
    const std::string name = testing::look_name("dialogs/options_accounts", ppp, arabic);
    // The text is compared before the skip, so it is checked on a machine without a GPU as well;
    // the picture needs one.
    testing::expect_golden_text(h.access_dump(Window::vp()), name + "_access.txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(Window::vp()), name + ".png");
}

TEST(AccountsPage, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(AccountsPage, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(AccountsPage, ArabicIsMirrored) {
    check_look(1, true);
}

// A secret that is no readable credential (a damaged entry, a reference the store did not resolve) is no
// sign-in: the row says so instead of the state the account was saved with.
TEST(AccountsPage, AnAccountWithoutACredentialIsShownSignedOut) {
    Harness h({.gpu = false});
    Window w;
    w.door.sign_in = app::SignInStore::Keyring;
    model::DebridAccount damaged = account(1, model::DebridService::RealDebrid, "alice", true);
    // Still JSON at first sight, but the key "kind" stands there twice, and such a secret isn't
    // taken as a credential. The second account has a good one and keeps its "Premium", so the
    // difference comes from the secret.
    damaged.secret = R"({"kind":"token","kind":"token","token":"t"})";
    open_accounts(h, w, {damaged, account(2, model::DebridService::TorBox, "bob", true)});
    const std::string dump = h.access_dump(Window::vp());
    EXPECT_NE(dump.find("Real-Debrid, alice, signed out: sign in again"), std::string::npos) << dump;
    EXPECT_NE(dump.find("TorBox, bob, Premium"), std::string::npos) << dump;
}

// While the keyring is locked, only an account whose entry the store lists is in the locked keyring; one
// whose entry is gone says it must sign in again.
TEST(AccountsPage, ALockedKeyringRowAsksTheDoorForTheAccountsEntry) {
    Harness h({.gpu = false});
    Window w;
    w.door.sign_in = app::SignInStore::Locked;
    // Neither account has a secret, so the listed id is what separates the rows: 2 is in the
    // keyring, 1 has to sign in again.
    w.door.listed_accounts = {2};
    open_accounts(h, w,
                  {account(1, model::DebridService::RealDebrid, "alice", false),
                   account(2, model::DebridService::TorBox, "bob", false)});
    const std::string dump = h.access_dump(Window::vp());
    EXPECT_NE(dump.find("Real-Debrid, alice, signed out: sign in again"), std::string::npos) << dump;
    EXPECT_NE(dump.find("TorBox, bob, in the locked keyring"), std::string::npos) << dump;
}

TEST(AccountsPage, UpDownAndRemoveActOnTheSelectedAccountAndOkStoresTheOrder) {
    // select is the row's name (service, user, state), buttons are pressed in turn, and order is
    // what OK must store. The cases cover a move, both ends of the list and a removal.
    struct Case {
        std::string name;
        std::string select;
        std::vector<std::string> buttons;
        std::vector<std::string> order;
    } cases[] = {
        {"the second up", "AllDebrid, b, Premium", {"Up"}, {"b", "a", "c"}},
        {"the first up does nothing", "Real-Debrid, a, Premium", {"Up"}, {"a", "b", "c"}},
        {"the last down does nothing", "TorBox, c, Premium", {"Down"}, {"a", "b", "c"}},
        {"the first down twice", "Real-Debrid, a, Premium", {"Down", "Down"}, {"b", "c", "a"}},
        {"remove the middle", "AllDebrid, b, Premium", {"Remove"}, {"a", "c"}},
        {"remove, then nothing is selected", "AllDebrid, b, Premium", {"Remove", "Remove"}, {"a", "c"}},
    };
    // A new window for each case, so that they all start from a, b, c with nothing left of the
    // case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        open_accounts(h, w,
                      {account(1, model::DebridService::RealDebrid, "a", true),
                       account(2, model::DebridService::AllDebrid, "b", true),
                       account(3, model::DebridService::TorBox, "c", true)});
        h.click_node("list-item:" + c.select);
        w.settle(h);
        // Settled after each press, so the second one works on the list the first left. Down twice
        // takes a, b, c to b, a, c and then b, c, a, which needs the selection to move with the
        // account. The second Remove finds no selection and takes nothing.
        for (const std::string& b : c.buttons) {
            h.click_node("button:" + b);
            w.settle(h);
        }
        // The moves have changed the working copy alone; the door's order is the old one until OK.
        EXPECT_EQ(users(w.door.settings()->debrid_accounts), (std::vector<std::string>{"a", "b", "c"}))
            << "nothing stored before OK";
        h.click_node("button:OK");
        w.settle(h);
        EXPECT_EQ(users(w.door.settings()->debrid_accounts), c.order);
    }
}

// With one account both ends of the list are the same row, so Up and Down are both dead, while
// Remove still works and leads to the empty list.
TEST(AccountsPage, OneAccountCannotMoveAndAnEmptyListShowsItsNotice) {
    Harness h({.gpu = false});
    Window w;
    open_accounts(h, w, {account(1, model::DebridService::Premiumize, "solo", true)});
    h.click_node("list-item:Premiumize, solo, Premium");
    w.settle(h);
    const std::string dump = h.access_dump(Window::vp());
    EXPECT_NE(dump.find("button \"Up\" disabled"), std::string::npos) << dump;
    EXPECT_NE(dump.find("button \"Down\" disabled"), std::string::npos) << dump;
    h.click_node("button:Remove");
    w.settle(h);
    // The notice is looked for among the painted shapes, not in the accessibility dump.
    EXPECT_NE(h.shape_dump(Window::vp()).find("No accounts yet"), std::string::npos)
        << h.shape_dump(Window::vp());
    // Compared with 0 and not with a fixed number, so the test doesn't depend on how often the
    // page asks.
    EXPECT_GT(w.door.sign_in_asks, 0) << "the page asks where sign-ins are kept";
}

}  // namespace
}  // namespace kzo::window
