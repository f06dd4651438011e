// The maker's findings worded apart from the maker, which includes the torrent engine's own asio.
#include <ostream>

#include "engine/request/running.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::torrent {

namespace {

// Gives the message with its {path} placeholder still in it; make_failure_error supplies the
// value. The views point to string literals, so they stay valid.
std::string_view step_source(MakeFailure::Step step) {
    switch (step) {
        case MakeFailure::Step::Missing:
            return "path {path} doesn't exist";
        case MakeFailure::Step::NoName:
            return "cannot determine basename of {path}";
        case MakeFailure::Step::NoParent:
            return "single file has no parent";
        case MakeFailure::Step::Unreadable:
            return "error reading {path}";
        case MakeFailure::Step::NoInfoHash:
            return "error computing info hash";
        case MakeFailure::Step::NotEncoded:
            // Leaves the switch for the text below it, which also serves any value outside the
            // listed steps.
            break;
    }
    return "error serializing torrent";
}

// The path goes along for every step, even where the text has no place for it.
engine::RunError make_failure_error(const MakeFailure& failure) {
    return engine::RunError::Message{step_source(failure.step), {{"path", failure.path}}};
}

}  // namespace

std::string make_failure_text(const MakeFailure& failure) {
    return engine::run_error_text(make_failure_error(failure));
}

std::string make_failure_log_text(const MakeFailure& failure) {
    return engine::run_error_log_text(make_failure_error(failure));
}

// Streams the log wording, not the one make_failure_text gives.
std::ostream& operator<<(std::ostream& out, const MakeFailure& failure) {
    return out << make_failure_log_text(failure);
}

}  // namespace kzo::torrent
