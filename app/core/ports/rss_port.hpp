#pragma once
// The RSS feeds as the core and the feeds window call on them: the store read at start, edited in place on
// the owning thread and handed to its saver, and the feeds' readings. The defaults are the program without
// feeds: no store, nothing to wait for.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "model/rss_store.hpp"
#include "model/settings.hpp"

namespace kzo::app {

struct JobFailure;

class RssPort {
  public:
    virtual ~RssPort() = default;

    virtual void load_rss(const model::Settings& /*settings*/) {}
    // At the stop: until the saver has written what it was given, or the deadline passes (false then).
    virtual bool wait_rss_saved(std::optional<std::chrono::steady_clock::time_point> /*deadline*/) {
        return true;
    }
    // The feeds window's store; null when feeds are not served.
    virtual model::RssStore* rss_store() { return nullptr; }
    // The feeds whose reading started and whose result was not taken yet.
    virtual std::set<std::uint64_t> feeds_being_read() const { return {}; }
    // Why each feed whose last reading of this run failed was not read; null when feeds are not served.
    virtual const std::map<std::uint64_t, JobFailure>* feed_failures() const { return nullptr; }
    // The store handed to its saver.
    virtual void save_rss_store() {}
    // A reading of the feed started unless one runs.
    virtual void start_feed_read(std::uint64_t /*feed_id*/) {}
};

}  // namespace kzo::app
