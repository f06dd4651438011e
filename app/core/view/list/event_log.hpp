#pragma once
// A download's event log: time-stamped lines kept with the item (at most 50), and the texts of its
// common events.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/item.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {

// Whole seconds since 1970-01-01 00:00:00 UTC, rounded down; 0 for a clock set before 1970.
std::uint64_t log_time(platform::Clock::SystemTime now);

// Both append with the clock's current time, dropping the oldest line first once 50 or more are held.
void add_log_line(model::Item& item, std::string_view text,
                  const platform::Clock& clock = platform::default_clock());
void add_log_entry(model::Item& item, std::string text,
                   const platform::Clock& clock = platform::default_clock());

// How a download came to the list; named in its first log line.
enum class SourceLabel : std::uint8_t {
    Browser,
    CommandLine,
    AddUrl,
    PairedDevice,
    MagnetLink,
    TorrentFile,
    Page,
    LinkGrabber,
    Batch,
    Gallery,
    Playlist,
};

// The English label ("from the browser", "by Link grabber", ...).
std::string_view source_label_text(SourceLabel label);

// The event lines, translated into the active language.
std::string added_line(SourceLabel label);  // "Added {source}"
std::string started_line(bool resumed);     // "Resumed" or "Started"
std::string limit_waiting_line();           // the download limit holds the start back
std::string address_waiting_line();         // waiting for the browser's new address
std::string speed_limit_restart_line();     // stopped to start again with a new limit

}  // namespace kzo::app
