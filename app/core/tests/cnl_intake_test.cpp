/*
 * Posts links to a running Click'n'Load receiver over loopback and checks what becomes of them. A
 * post lands in the core's pending packages, `take` moves it on to the site question or the
 * grabber according to the stored decision, and `answer` settles the question in front. Because
 * posts arrive apart from the test's own steps, a test waits with `posts_arrived` before it calls
 * `take`. Other tests put packages in directly, turn the receiver off and on, or build a headless
 * core.
 */
#include "app/core/view/links/cnl_intake.hpp"

#include "app/core/settings/settings_apply.hpp"

#include <gtest/gtest.h>

#include "app/core/tests/core_fixture.hpp"
#include "testing/ports.hpp"
#include "testing/shell_output.hpp"

namespace kzo::app {
namespace {

// The arguments go into a shell command inside single quotes, so they must not contain one.
// `--data-urlencode` carries the newline between two links, `-m 10` ends a hanging request after
// ten seconds, and the result is the body of the reply.
std::string curl_post(std::uint16_t port, const std::string& origin, const std::string& urls) {
    std::string command = "curl -s -m 10 -H 'Origin: " + origin + "' --data-urlencode 'urls=" + urls +
                          "' http://127.0.0.1:" + std::to_string(port) + "/flash/add 2>/dev/null";
    return kzo::testing::shell_output(command);
}

// A real application object with Click'n'Load on, its receiver on a test port.
class CnlIntake : public ::testing::Test {
  protected:
    std::unique_ptr<AppCore> build(bool headless) {
        auto services = std::make_shared<testing::FakePorts>();
        services->cnl().cnl_port = port;
        BuildOptions o = f.options();
        o.services = services;
        o.headless = headless;
        model::LoadedList store = testing::empty_store();
        store.settings.cnl_on = true;
        return f.build(std::move(store), std::move(o));
    }
    void TearDown() override {
        // `core` is null if the test never got as far as building one.
        if (core) drop_app_core(std::move(core));
    }
    bool posts_arrived(std::size_t count) {
        return testing::eventually([&] {
            // The receiver adds packages while the test runs, so the count is read under their
            // mutex. It covers only posts not yet taken: after a `take` the next wait starts from
            // zero again.
            std::lock_guard lock(core->intake.pending_cnl.mutex);
            return core->intake.pending_cnl.packages.size() >= count;
        });
    }
    bool take() { return take_cnl_posts(core->cnl_posts(), core->grabber_parts()); }
    void answer(CnlAnswer given) {
        answer_cnl_prompt(
            core->cnl, core->grabber_parts(),
            [this](model::Settings next) { swap_settings(*core, std::move(next)); }, given);
    }
    testing::CoreFixture f;
    std::uint16_t port = kzo::testing::free_loopback_port();
    // Declared last, so it is destroyed before the fixture it was built from.
    std::unique_ptr<AppCore> core;
};

TEST_F(CnlIntake, AnUndecidedSiteIsAskedAndAllowedLinksReachTheGrabberUnlookedUp) {
    core = build(false);
    EXPECT_EQ(curl_post(port, "https://one.example", "http://a.example/1.zip\nhttp://a.example/2.zip"),
              "success");
    EXPECT_EQ(curl_post(port, "https://two.example", "http://b.example/3.bin"), "success");
    EXPECT_EQ(curl_post(port, "https://one.example", "http://a.example/4.zip"), "success");
    ASSERT_TRUE(posts_arrived(3));
    EXPECT_TRUE(take());
    EXPECT_FALSE(core->grabber);  // nothing before the user's word
    ASSERT_TRUE(core->cnl.site_prompt);
    // Links are counted per site over several posts: two from the first and one from the third
    // make 3, although another site's post came between them.
    EXPECT_EQ(*core->cnl.site_prompt, (CnlSitePrompt{"one.example", 3}));

    answer(CnlAnswer::Allow);
    ASSERT_TRUE(core->grabber);
    ASSERT_EQ(core->grabber->links.size(), 3u);
    for (const GrabberLink& link : core->grabber->links) EXPECT_TRUE(link.offer.no_lookup);
    EXPECT_EQ(core->grabber->links[2].address.serialize(), "http://a.example/4.zip");
    EXPECT_EQ(grabber_source_text(*core->grabber), "Click'n'Load");
    EXPECT_EQ(core->settings->cnl_sites, (std::vector<model::NamedSwitch>{{"one.example", true}}));
    ASSERT_TRUE(core->cnl.site_prompt);
    EXPECT_EQ(*core->cnl.site_prompt, (CnlSitePrompt{"two.example", 1}));

    answer(CnlAnswer::Block);
    EXPECT_EQ(core->grabber->links.size(), 3u);
    EXPECT_FALSE(core->cnl.site_prompt);
    EXPECT_EQ(core->settings->cnl_sites,
              (std::vector<model::NamedSwitch>{{"one.example", true}, {"two.example", false}}));

    // A stored Allow skips the prompt, never the grabber; a stored Block drops the post.
    EXPECT_EQ(curl_post(port, "https://one.example", "http://a.example/5.zip"), "success");
    EXPECT_EQ(curl_post(port, "https://two.example", "http://b.example/6.bin"), "success");
    ASSERT_TRUE(posts_arrived(2));
    take();
    EXPECT_FALSE(core->cnl.site_prompt);
    // Only the allowed site's link is added, 3 + 1 = 4; the blocked site's post got the same reply
    // but leaves no link and no question.
    ASSERT_EQ(core->grabber->links.size(), 4u);
    EXPECT_TRUE(core->grabber->links[3].offer.no_lookup);
}

TEST_F(CnlIntake, NotNowAndUnknownSitesKeepNoDecision) {
    core = build(false);
    // A package without a site is put in directly, as `curl_post` always sends an Origin. Allow
    // lets it through but has no name to store a decision under.
    CnlPackage unknown;
    unknown.links = {"http://a.example/1"};
    core->intake.pending_cnl.packages.push_back(unknown);
    take();
    ASSERT_TRUE(core->cnl.site_prompt);
    EXPECT_EQ(core->cnl.site_prompt->site, std::nullopt);
    answer(CnlAnswer::Allow);
    EXPECT_TRUE(core->settings->cnl_sites.empty());
    // One more than may wait: of 21 posts 20 are kept.
    for (int i = 0; i < 21; ++i) {
        CnlPackage post;
        post.site = "many.example";
        post.links = {"http://a.example/" + std::to_string(i)};
        core->intake.pending_cnl.packages.push_back(post);
    }
    take();
    EXPECT_EQ(core->cnl.pending_posts.size(), 20u);
    answer(CnlAnswer::NotNow);
    EXPECT_TRUE(core->cnl.pending_posts.empty());
    EXPECT_TRUE(core->settings->cnl_sites.empty());
}

TEST_F(CnlIntake, TurningItOffDropsThePostsWaitingForTheSiteQuestion) {
    core = build(false);
    EXPECT_EQ(curl_post(port, "https://one.example", "http://a.example/1.zip"), "success");
    ASSERT_TRUE(posts_arrived(1));
    take();
    ASSERT_TRUE(core->cnl.site_prompt);

    model::Settings off = *core->settings;
    off.cnl_on = false;
    apply_confirmed_settings(core->settings_targets(), off);
    // The port is already closed when applying the settings returns, so no post can slip in after
    // the waiting ones are dropped.
    EXPECT_FALSE(kzo::testing::port_answers(port));
    EXPECT_FALSE(core->cnl.site_prompt);
    EXPECT_TRUE(core->cnl.pending_posts.empty());
    answer(CnlAnswer::Allow);  // an answer given late brings nothing
    EXPECT_FALSE(core->grabber);

    // On again: a new post from the same site is asked about afresh.
    model::Settings on = *core->settings;
    on.cnl_on = true;
    apply_confirmed_settings(core->settings_targets(), on);
    EXPECT_EQ(curl_post(port, "https://one.example", "http://a.example/2.zip"), "success");
    ASSERT_TRUE(posts_arrived(1));
    take();
    ASSERT_TRUE(core->cnl.site_prompt);
    EXPECT_EQ(*core->cnl.site_prompt, (CnlSitePrompt{"one.example", 1}));
}

TEST_F(CnlIntake, TheHeadlessServerNeverListens) {
    core = build(true);
    EXPECT_FALSE(kzo::testing::port_answers(port));
    drop_app_core(std::move(core));
    // The same port answers for a core that is not headless, which shows that the silence before
    // came from the mode. The first core is dropped beforehand so that the port is free.
    core = build(false);
    EXPECT_TRUE(kzo::testing::port_answers(port));
}

}  // namespace
}  // namespace kzo::app
