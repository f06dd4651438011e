/*
 * Stamps log lines with the clock's time in whole seconds, appends them to a download's item and
 * builds the texts of common events. Both ways of adding end in the model's own add function,
 * which gets the time and the text. The event texts are translated when they are built, not when
 * they are added.
 */
#include "app/core/view/list/event_log.hpp"

#include <chrono>
#include <utility>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

std::uint64_t log_time(platform::Clock::SystemTime now) {
    auto since = now.time_since_epoch();
    // A negative count cast to an unsigned number would become a huge time, so it ends here as 0.
    // Otherwise 1.9 seconds is stored as 1.
    if (since.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::floor<std::chrono::seconds>(since).count());
}

void add_log_line(model::Item& item, std::string_view text, const platform::Clock& clock) {
    add_log_entry(item, std::string(text), clock);
}

void add_log_entry(model::Item& item, std::string text, const platform::Clock& clock) {
    model::add_log_entry(item, log_time(clock.system_now()), std::move(text));
}

std::string_view source_label_text(SourceLabel label) {
    // The labels stay in English here because they are the keys for translation; added_line
    // translates them.
    switch (label) {
        case SourceLabel::Browser:
            return "from the browser";
        case SourceLabel::CommandLine:
            return "from the command line";
        case SourceLabel::AddUrl:
            return "with Add URL";
        case SourceLabel::PairedDevice:
            return "from a paired device";
        case SourceLabel::MagnetLink:
            return "from a magnet link";
        case SourceLabel::TorrentFile:
            return "from a torrent file";
        case SourceLabel::Page:
            return "from a page (yt-dlp)";
        case SourceLabel::LinkGrabber:
            return "by Link grabber";
        case SourceLabel::Batch:
            return "by batch download";
        case SourceLabel::Gallery:
            return "from a gallery (gallery-dl)";
        case SourceLabel::Playlist:
            return "from a playlist (yt-dlp)";
    }
    // Reached only by a value outside the enumerators, for instance one cast from a number.
    return "from the browser";
}

std::string added_line(SourceLabel label) {
    // The label and the sentence are translated separately, then joined: AddUrl gives "Added with
    // Add URL" in English.
    return i18n::format_named(i18n::translate("Added {source}"),
                              {{"source", i18n::translate(source_label_text(label))}});
}

std::string started_line(bool resumed) {
    return std::string(i18n::translate(resumed ? "Resumed" : "Started"));
}

std::string limit_waiting_line() {
    return std::string(i18n::translate("Waiting: the download limit is reached (Scheduler)"));
}

std::string address_waiting_line() {
    return std::string(i18n::translate("Waiting for a new address from the browser"));
}

std::string speed_limit_restart_line() {
    return std::string(i18n::translate("Stopped: the speed limit changed; starting again with it"));
}

}  // namespace kzo::app
