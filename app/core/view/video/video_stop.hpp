#pragma once
// A video run's "Stop and save" state, apart from the rest of the video records: every window's record of a
// running download carries it.

#include <cstdint>
#include <optional>
#include <string>

namespace kzo::app {

// Why yt-dlp fetches the video itself rather than the program's own transfer, once the run has decided.
struct HelperFetch {
    enum class Why : std::uint8_t { Live, InPieces, Protocol, Protected, Other };
    Why why = Why::Other;
    std::string protocol;  // of Protocol
};
// A video run's answer for "Stop and save": code 0 it may stop and keep what came, 1 it may not yet (the
// button shows, disabled), 2 an ordinary run; whether the run already has its outcome.
struct VideoStopState {
    std::uint8_t code = 2;
    bool outcome_known = false;
    std::optional<HelperFetch> helper_fetch;
};

}  // namespace kzo::app
