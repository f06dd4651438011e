#pragma once
// The failure of one of the core's jobs (a window's probe, a ZIP's table read, a feed or list fetch), kept as
// the value it was until it is shown or logged: the download engine's failure, an address that is none, a
// text of the catalogue, or a text that is the same everywhere (a parser's, an exception's, one no
// translation covers). A plain value, copied freely, filled on any thread; its two texts are made where it
// is shown (the interface language) or logged (English).

#include <string>
#include <string_view>
#include <variant>

#include "engine/failure/download_failure.hpp"

namespace kzo::app {

// A link that is not a download address.
struct NotAnAddress {
    std::string address;
    bool operator==(const NotAnAddress&) const = default;
};

// A source text of the catalogue, shown translated.
struct CatalogueText {
    std::string_view source;
    bool operator==(const CatalogueText&) const = default;
};

// A text shown and logged as it is.
struct PlainText {
    std::string text;
    bool operator==(const PlainText&) const = default;
};

struct JobFailure {
    using Detail = std::variant<engine::DownloadFailure, NotAnAddress, CatalogueText, PlainText>;
    Detail detail;

    JobFailure(engine::DownloadFailure failure)  // NOLINT(google-explicit-constructor)
        : detail(std::move(failure)) {}
    JobFailure(const net::DownloadError& error)  // NOLINT(google-explicit-constructor)
        : detail(engine::to_download_failure(error)) {}
    JobFailure(NotAnAddress failure) : detail(std::move(failure)) {}  // NOLINT(google-explicit-constructor)
    JobFailure(CatalogueText text) : detail(text) {}                  // NOLINT(google-explicit-constructor)
    JobFailure(PlainText text) : detail(std::move(text)) {}           // NOLINT(google-explicit-constructor)

    // The engine's failure when it is one; none otherwise.
    const engine::DownloadFailure* download() const { return std::get_if<engine::DownloadFailure>(&detail); }

    bool operator==(const JobFailure&) const = default;
};

// The text shown, in the active interface language.
std::string job_failure_text(const JobFailure& failure);
// The English text the log takes.
std::string job_failure_log_text(const JobFailure& failure);

// "not a download address: {address}", the address isolated left to right, translated.
std::string not_an_address_text(std::string_view address);

}  // namespace kzo::app
