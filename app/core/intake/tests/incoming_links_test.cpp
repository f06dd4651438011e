/*
 * Feeds browser requests to take_incoming_links and checks both its answer and what it did to the
 * core. The fixture builds a headless core on an empty list; one test switches that flag off to
 * get the behaviour with a window. An empty answer means there is nothing to reply, while a taken
 * or refused address gives a JSON text.
 */
#include "app/core/intake/incoming_links.hpp"

#include <gtest/gtest.h>

#include "app/core/commands/stop_commands.hpp"
#include "app/core/tests/core_fixture.hpp"

namespace kzo::app {
namespace {

class IncomingLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        // The queue power step is the scheduler's business: here a started queue only runs.
        BuildOptions options = fixture.options();
        options.services = std::make_shared<testing::FakeServices>();
        core = fixture.build(testing::empty_store(), std::move(options));
        core->headless = true;
    }
    // Hands the core over for teardown while the fixture that built it still exists.
    void TearDown() override { drop_app_core(std::move(core)); }

    static ipc::IpcRequest link(std::string url) {
        ipc::IpcRequest r;
        r.url = std::move(url);
        r.later = true;
        return r;
    }

    // Declared before the core, so it is destroyed after it.
    testing::CoreFixture fixture;
    std::unique_ptr<AppCore> core;
};

TEST_F(IncomingLinks, ExitQuitsAndAddsNothing) {
    ipc::IpcRequest r = link("http://127.0.0.1:9/a.bin");
    // The request also carries a valid address, so the empty list below shows that exit wins over
    // adding.
    r.exit = true;
    EXPECT_EQ(take_incoming_links(core->intake_context(), r), std::nullopt);
    EXPECT_TRUE(core->commands.exit_requested);
    EXPECT_TRUE(core->items.empty());
}

TEST_F(IncomingLinks, HeadlessAddsTheAddressWhateverElseTheRequestSays) {
    ipc::IpcRequest r = link("http://127.0.0.1:9/a.bin");
    // Neither the window to show nor the extra link has an effect here: one item is added, from
    // url alone.
    r.show = "options";
    r.links = {"http://127.0.0.1:9/b.bin"};
    r.referer = "http://127.0.0.1:9/page";
    auto answer = take_incoming_links(core->intake_context(), r);
    ASSERT_EQ(core->items.size(), 1u);
    // The answer names the new item, so for id 7 it reads {"id":7,"pending":false}.
    EXPECT_EQ(answer, R"({"id":)" + std::to_string(core->items.front().id) + R"(,"pending":false})");
    EXPECT_EQ(core->items.front().url, "http://127.0.0.1:9/a.bin");
    EXPECT_EQ(core->items.front().log.back().second, "Added from the browser");

    // Without url there is nothing to add when headless, even though links holds an address; the
    // list stays at one item.
    ipc::IpcRequest window_only;
    window_only.show = "options";
    window_only.links = {"http://127.0.0.1:9/c.bin"};
    EXPECT_EQ(take_incoming_links(core->intake_context(), window_only), std::nullopt);
    EXPECT_EQ(core->items.size(), 1u);
}

TEST_F(IncomingLinks, StartQueueStartsTheMainQueueAndTheAddressIsStillTaken) {
    ipc::IpcRequest r;
    r.start_queue = true;
    EXPECT_EQ(take_incoming_links(core->intake_context(), r), std::nullopt);
    EXPECT_TRUE(queue_is_running(core->command_context(), 0));
    // Stopped again so that the second request, which still has start_queue set, has to start the
    // queue itself.
    stop_queue_downloads(core->command_context(), 0);
    // An address of a kind that is refused: the queue start must still happen, and the refusal
    // comes back as the answer.
    r.url = "mailto:someone@example.test";
    auto refused = take_incoming_links(core->intake_context(), r);
    EXPECT_TRUE(queue_is_running(core->command_context(), 0));
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, R"({"error":"not an address KZO downloads","code":"unsupported"})");
}

TEST_F(IncomingLinks, WithAWindowNothingIsAddedHere) {
    // With a window the same request gives no answer and leaves the list as it was.
    core->headless = false;
    EXPECT_EQ(take_incoming_links(core->intake_context(), link("http://127.0.0.1:9/a.bin")), std::nullopt);
    EXPECT_TRUE(core->items.empty());
}

}  // namespace
}  // namespace kzo::app
