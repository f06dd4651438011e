#pragma once
// The failure of one of the core's jobs (a window's probe, a ZIP's table read, a feed or list fetch), kept as
// the value it was until it is shown or logged: what a run can fail with (the download engine's failure, a
// catalogue text, words the same everywhere: a parser's, an exception's, one no translation covers), an
// address that is none, a look-up of a server's name that failed, the HTTP client's own reason for giving up
// on an exchange, or a thread the system did not give. A plain value, copied freely, filled on any thread;
// its two texts are made where it is shown (the interface language) or logged (English).

#include <string>
#include <string_view>
#include <variant>

#include "engine/failure/download_failure.hpp"
#include "engine/net/net_reason.hpp"
#include "engine/request/running.hpp"
#include "platform/runtime/thread_start_failure.hpp"

namespace kzo::app {

// A link that is not a download address.
struct NotAnAddress {
    std::string address;
    bool operator==(const NotAnAddress&) const = default;
};

// A source text of the catalogue, shown translated: a run's catalogue message without values.
struct CatalogueText {
    std::string_view source;
    bool operator==(const CatalogueText&) const = default;
};

// A text shown and logged as it is.
using PlainText = engine::RunError::Words;

struct JobFailure {
    using Detail = std::variant<engine::RunError, NotAnAddress, net::LookupError,
                                platform::ThreadStartFailure, net::NetReason>;
    Detail detail;

    JobFailure(engine::RunError error) : detail(std::move(error)) {}  // NOLINT(google-explicit-constructor)
    JobFailure(engine::DownloadFailure failure)                       // NOLINT(google-explicit-constructor)
        : detail(engine::RunError(std::move(failure))) {}
    JobFailure(NotAnAddress failure) : detail(std::move(failure)) {}  // NOLINT(google-explicit-constructor)
    JobFailure(net::LookupError failure)                              // NOLINT(google-explicit-constructor)
        : detail(std::move(failure)) {}
    JobFailure(platform::ThreadStartFailure failure)  // NOLINT(google-explicit-constructor)
        : detail(failure) {}
    JobFailure(CatalogueText text)  // NOLINT(google-explicit-constructor)
        : detail(engine::RunError(engine::RunError::Message{text.source, {}})) {}
    JobFailure(PlainText text)  // NOLINT(google-explicit-constructor)
        : detail(engine::RunError(std::move(text))) {}
    JobFailure(engine::RunError::Message message)  // NOLINT(google-explicit-constructor)
        : detail(engine::RunError(std::move(message))) {}
    JobFailure(net::NetReason reason) : detail(std::move(reason)) {}  // NOLINT(google-explicit-constructor)

    // The engine's failure when it is one; none otherwise.
    const engine::DownloadFailure* download() const {
        const auto* run = std::get_if<engine::RunError>(&detail);
        return run ? run->download() : nullptr;
    }

    bool operator==(const JobFailure&) const = default;
};

// The text shown, in the active interface language. An engine failure the catalogue gives no words keeps the
// English the log has, as a run's does; a thread not given is "The job couldn't start: {error}" round the
// system's words.
std::string job_failure_text(const JobFailure& failure);
// The English text the log takes.
std::string job_failure_log_text(const JobFailure& failure);

// "not a download address: {address}", the address isolated left to right, translated.
std::string not_an_address_text(std::string_view address);

}  // namespace kzo::app
