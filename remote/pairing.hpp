#pragma once
// Pairing codes and the checks against guessing: one counted attempt per address and second, at most 256
// addresses in the table, five wrong codes per address, twenty in all, ten minutes of validity, one device
// per code. Pure: the caller holds the pairing lock and passes the monotonic time in.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kzo::remote {

using SteadyTime = std::chrono::steady_clock::time_point;

struct PendingCode {
    std::string code;  // 8 digits
    SteadyTime expires;
    std::map<std::string, std::uint8_t> wrong_by_address;
    std::uint8_t wrong = 0;
};

struct PairingState {
    std::optional<PendingCode> pending;
    std::optional<std::string> paired;
    std::map<std::string, SteadyTime> attempts;  // by client address text
};

inline constexpr auto kCodeLife = std::chrono::seconds(600);

// The code of a random number: its remainder by 10^8 in 8 digits.
std::string code_of(std::uint64_t random);
std::string make_pairing_code(PairingState& state, SteadyTime now, std::uint64_t random);
void clear_pairing_code(PairingState& state);

struct PairingView {
    std::optional<std::pair<std::string, std::chrono::steady_clock::duration>> code;  // with its time left
    std::optional<std::string> paired;
};
PairingView read_pairing_state(const PairingState& state, SteadyTime now);

enum class Verdict { TooSoon, NoCode, Wrong, Right };
struct Attempt {
    Verdict verdict = Verdict::NoCode;
    unsigned left = 0;  // Wrong: tries left for the address
};
// One pairing attempt from `address` (the peer's IP text) with the code as sent. Right spends the code.
Attempt try_pairing_code(PairingState& state, const std::string& address, std::string_view sent,
                         SteadyTime now);

}  // namespace kzo::remote
