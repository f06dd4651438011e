/*
 * Declares the RSS window's access to the core, which stays outside the class as a borrowed
 * reference.
 */
#pragma once
// The door of the RSS feeds window over the running program's core.

#include "app/window/base/window_namespace.hpp"
#include "app/windowed/window_model_records.hpp"

namespace kzo::app {
struct AppCore;
}

namespace kzo::window {

class CoreRssDoor final : public RssDoor {
  public:
    explicit CoreRssDoor(app::AppCore& core) : core_(core) {}

    // Null when the port has no store, so test it before use; the pointer is read-only and changes
    // go through edit_rss.
    const model::RssStore* rss_store() const override;
    app::RssEditAnswer edit_rss(const app::RssEdit& edit) override;
    std::set<std::uint64_t> feeds_being_read() const override;
    std::map<std::uint64_t, app::JobFailure> feed_failures() const override;
    void save_rss_store() override;
    void read_feeds(const std::vector<std::uint64_t>& ids) override;

  private:
    // Borrowed, so the door must not be used after the core is gone.
    app::AppCore& core_;
};

}  // namespace kzo::window
