#pragma once
// The door of the RSS feeds window: what they read of the core and ask of it, on the window thread.
// WindowModel hands it out (window_model.hpp); app/windowed/core_rss_door.hpp implements it over the core.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/door_names.hpp"

namespace kzo::window {

struct RssDoor {
    virtual ~RssDoor() = default;

    // -- rss: the RSS feeds window --
    // The RSS store the window reads; null where feeds are not served.
    virtual const model::RssStore* rss_store() const = 0;
    // A change the window made, carried out on the store and saved when it changed; an empty answer where
    // feeds are not served.
    virtual app::RssEditAnswer edit_rss(const app::RssEdit& edit) = 0;
    // The feeds whose reading started and whose result the core has not taken yet.
    virtual std::set<std::uint64_t> feeds_being_read() const = 0;
    // Why each feed whose last reading of this run failed was not read, worded as the window draws.
    virtual std::map<std::uint64_t, app::JobFailure> feed_failures() const = 0;
    // The store handed to its saver (rss.json is written off the window thread), as the window closes.
    virtual void save_rss_store() = 0;
    // The store saved, then a reading of each listed feed started unless one runs; every feed, in store
    // order, for an empty list.
    virtual void read_feeds(const std::vector<std::uint64_t>& ids) = 0;
};

}  // namespace kzo::window
