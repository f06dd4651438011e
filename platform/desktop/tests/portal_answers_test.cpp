// The chooser's answers are bytes from another program: a stand-in portal on a private bus answers with
// odd values, and the client keeps only what it can trust.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/desktop/portal.hpp"
#include "testing/eventually.hpp"
#include "testing/installed.hpp"
#include "testing/session_bus.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;
using Results = std::map<std::string, sdbus::Variant>;

// Answers every OpenFile by sending `respond` on the request's path before its reply (the client must
// already be listening), as the portal's handle-token rule allows.
class StandInPortal {
  public:
    using Responder = std::function<void(sdbus::IObject& request)>;

    // The object is fully registered before the event loop starts, so the loop's thread never
    // dispatches a call to a half-built object. From then on open_file runs on that thread while
    // the test's thread may be blocked in portal_choose.
    StandInPortal(const std::string& address, Responder respond) : respond_(std::move(respond)) {
        bus_ = sdbus::createSessionBusConnectionWithAddress(address);
        bus_->requestName("org.freedesktop.portal.Desktop");
        desktop_ = sdbus::createObject(*bus_, "/org/freedesktop/portal/desktop");
        desktop_->registerMethod("OpenFile")
            .onInterface("org.freedesktop.portal.FileChooser")
            .implementedAs([this](const std::string&, const std::string& title, const Results& options) {
                return open_file(title, options);
            });
        desktop_->finishRegistration();
        bus_->enterEventLoopAsync();
    }
    // Leaving the loop joins its thread, so no handler is still using the mutex or the title when
    // the members are destroyed.
    ~StandInPortal() { bus_->leaveEventLoop(); }

    bool asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    std::string last_title() {
        std::lock_guard lock(mutex_);
        return title_;
    }

  private:
    // Builds the request path the client expects from its own bus name and token: sender ":1.42"
    // with token "t1" gives ".../request/1_42/t1". A signal sent on a different path would not
    // reach a client listening there.
    sdbus::ObjectPath open_file(const std::string& title, const Results& options) {
        // The message being processed is available only inside the handler, so the sender has to
        // be read here.
        std::string sender = desktop_->getCurrentlyProcessedMessage()->getSender();
        std::string token = "none";
        if (auto it = options.find("handle_token"); it != options.end())
            token = it->second.get<std::string>();
        std::string path = "/org/freedesktop/portal/desktop/request/";
        // Object path elements allow just letters, digits and underscores, hence the dropped colon
        // and the replaced dots.
        for (char c : sender)
            if (c != ':') path += c == '.' ? '_' : c;
        path += "/" + token;
        {
            // The lock ends with this block, before respond_ runs, so a responder is never called
            // with the mutex held.
            std::lock_guard lock(mutex_);
            title_ = title;
            asked_ = true;
        }
        auto request = sdbus::createObject(*bus_, path);
        respond_(*request);
        return sdbus::ObjectPath(path);
    }

    Responder respond_;
    // Declared before desktop_, so the object is destroyed first, while the connection it was
    // created on still exists.
    std::unique_ptr<sdbus::IConnection> bus_;
    std::unique_ptr<sdbus::IObject> desktop_;
    std::mutex mutex_;
    std::string title_;
    bool asked_ = false;
};

// The argument types make the signal's signature: a uint32 and a string-to-variant map give
// "ua{sv}", the shape the portal interface defines. Code 0 means success and 1 that the user
// cancelled.
void send_response(sdbus::IObject& request, std::uint32_t code, Results results) {
    request.emitSignal("Response").onInterface("org.freedesktop.portal.Request").withArguments(code, results);
}

TEST(PortalAnswers, OnlyWhatCanBeTrustedBecomesAChoice) {
    if (auto missing = kzo::testing::SessionBus::missing_program()) KZO_SKIP_MISSING() << *missing;
    auto bus = kzo::testing::SessionBus::start();
    ASSERT_TRUE(bus) << bus.error();
    using Uris = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<void(sdbus::IObject&)> respond;
        ChooserOutcome outcome;
        std::vector<fs::path> paths;
    };
    const std::vector<Case> cases{
        {"a file",
         [](auto& r) {
             // The escape must be decoded: "%20" becomes the space in "/tmp/a b".
             send_response(r, 0, {{"uris", sdbus::Variant(Uris{"file:///tmp/a%20b"})}});
         },
         ChooserOutcome::Chosen,
         {"/tmp/a b"}},
        {"other schemes dropped",
         [](auto& r) {
             send_response(
                 r, 0, {{"uris", sdbus::Variant(Uris{"https://example.org/x", "file:///ok", "smb://s/x"})}});
         },
         ChooserOutcome::Chosen,
         {"/ok"}},
        {"only other schemes",
         [](auto& r) {
             // Success with nothing usable left counts as Cancelled, so Chosen is not reported
             // with an empty list.
             send_response(r, 0, {{"uris", sdbus::Variant(Uris{"http://x/y"})}});
         },
         ChooserOutcome::Cancelled,
         {}},
        {"uris of another type",
         [](auto& r) {
             // The text is a valid file URI, but it comes as a single string where an array is
             // expected, so it is ignored and not converted.
             send_response(r, 0, {{"uris", sdbus::Variant(std::string("file:///x"))}});
         },
         ChooserOutcome::Cancelled,
         {}},
        {"no uris", [](auto& r) { send_response(r, 0, {}); }, ChooserOutcome::Cancelled, {}},
        {"cancelled by the user",
         [](auto& r) {
             // A non-zero code outweighs the usable URI sent with it.
             send_response(r, 1, {{"uris", sdbus::Variant(Uris{"file:///x"})}});
         },
         ChooserOutcome::Cancelled,
         {}},
        {"a response of another shape",
         [](auto& r) {
             // This signal carries "s" in place of "ua{sv}". It must still end the wait, or
             // portal_choose would hang here.
             r.emitSignal("Response")
                 .onInterface("org.freedesktop.portal.Request")
                 .withArguments(std::string("0"));
         },
         ChooserOutcome::Cancelled,
         {}},
    };
    for (const auto& c : cases) {
        // Each case gets its own portal, destroyed at the end of the round so that the next one
        // can take the same bus name. The case's label travels as the title, and last_title()
        // shows that this portal received the request.
        StandInPortal portal(bus.value()->address(), c.respond);
        ChooserRequest request;
        request.title = c.what;
        const ChooserAnswer answer = portal_choose(request, bus.value()->address());
        EXPECT_EQ(answer.outcome, c.outcome) << c.what;
        EXPECT_EQ(answer.paths, c.paths) << c.what;
        EXPECT_EQ(portal.last_title(), c.what);
    }
}

TEST(PortalAnswers, APortalThatLeavesWithoutAnsweringEndsTheWait) {
    if (auto missing = kzo::testing::SessionBus::missing_program()) KZO_SKIP_MISSING() << *missing;
    auto bus = kzo::testing::SessionBus::start();
    ASSERT_TRUE(bus) << bus.error();
    auto portal = std::make_unique<StandInPortal>(bus.value()->address(), [](sdbus::IObject&) {});
    auto answer = std::async(std::launch::async,
                             [&] { return portal_choose(ChooserRequest{}, bus.value()->address()); });
    // The portal may go only after it has received the request. Dropped earlier, it could make
    // this the case of a bus without a portal, which has a different outcome.
    ASSERT_TRUE(kzo::testing::eventually([&] { return portal->asked(); }));
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // Destroying the portal closes its connection, and the bus then announces that the name has no
    // owner. That is the one sign the client gets, since no Response was sent.
    portal.reset();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answer.get().outcome, ChooserOutcome::Cancelled);
}

TEST(PortalAnswers, ABusWithoutAPortalIsUnavailable) {
    if (auto missing = kzo::testing::SessionBus::missing_program()) KZO_SKIP_MISSING() << *missing;
    auto bus = kzo::testing::SessionBus::start();
    ASSERT_TRUE(bus) << bus.error();
    // With no owner for the portal's name nothing was shown to a user, so the outcome is
    // Unavailable and not Cancelled.
    const ChooserAnswer answer = portal_choose(ChooserRequest{}, bus.value()->address());
    EXPECT_EQ(answer.outcome, ChooserOutcome::Unavailable);
}

}  // namespace
}  // namespace kzo::platform
