#pragma once
// A stand-in for the door of the RSS feeds window: what a test sets is answered, every ask recorded
// (app/window/tests/fake_window_model.hpp gathers the families' stand-ins).

#include "app/core/view/geo.hpp"
#include "app/core/view/rss/rss_store_edit.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fakes/fake_door_state.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::testing {

struct FakeRssDoor : RssDoor, virtual FakeDoorState {
    FakeRssDoor();
    ~FakeRssDoor() override;

    // The store the window reads, the feeds shown being read and failed, and the saves and reads asked for:
    // an edit is carried out on the store as the core carries it out, and counts as a save when it changed
    // it.
    model::RssStore rss;
    bool serves_rss = true;
    std::set<std::uint64_t> rss_reading;
    std::map<std::uint64_t, app::JobFailure> rss_failures;
    int rss_saves = 0;
    std::vector<std::vector<std::uint64_t>> rss_reads;
    const model::RssStore* rss_store() const override { return serves_rss ? &rss : nullptr; }
    app::RssEditAnswer edit_rss(const app::RssEdit& edit) override {
        if (!serves_rss) return {};
        app::RssEditAnswer answer = app::apply_rss_edit(rss, edit);
        if (answer.changed) ++rss_saves;
        return answer;
    }
    std::set<std::uint64_t> feeds_being_read() const override { return rss_reading; }
    std::map<std::uint64_t, app::JobFailure> feed_failures() const override { return rss_failures; }
    void save_rss_store() override { ++rss_saves; }
    void read_feeds(const std::vector<std::uint64_t>& ids) override {
        ++rss_saves;
        rss_reads.push_back(ids);
    }
};

}  // namespace kzo::window::testing
