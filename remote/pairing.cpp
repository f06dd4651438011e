#include "remote/pairing.hpp"

#include <cstdio>

namespace kzo::remote {

namespace {

constexpr std::size_t kAddressTable = 256;
constexpr std::uint8_t kWrongPerAddress = 5;
constexpr std::uint8_t kWrongInAll = 20;
constexpr auto kOneSecond = std::chrono::seconds(1);

bool same_digits(std::string_view sent, const std::string& code) {
    std::string digits;
    for (char c : sent)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.size() != code.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < code.size(); ++i)
        difference |= static_cast<unsigned char>(digits[i] ^ code[i]);
    return difference == 0;
}

}  // namespace

std::string code_of(std::uint64_t random) {
    char text[16];
    std::snprintf(text, sizeof text, "%08llu", static_cast<unsigned long long>(random % 100000000ULL));
    return text;
}

std::string make_pairing_code(PairingState& state, SteadyTime now, std::uint64_t random) {
    state.pending = PendingCode{code_of(random), now + kCodeLife, {}, 0};
    state.paired.reset();
    return state.pending->code;
}

void clear_pairing_code(PairingState& state) {
    state.pending.reset();
    state.paired.reset();
}

PairingView read_pairing_state(const PairingState& state, SteadyTime now) {
    PairingView view;
    if (state.pending && now < state.pending->expires)
        view.code = std::pair(state.pending->code, state.pending->expires - now);
    view.paired = state.paired;
    return view;
}

Attempt try_pairing_code(PairingState& state, const std::string& address, std::string_view sent,
                         SteadyTime now) {
    if (auto last = state.attempts.find(address);
        last != state.attempts.end() && (last->second > now || now - last->second < kOneSecond))
        return {Verdict::TooSoon, 0};
    if (state.attempts.size() >= kAddressTable) {
        std::erase_if(state.attempts, [&](const auto& entry) { return entry.second <= now - kOneSecond; });
        if (state.attempts.size() >= kAddressTable) return {Verdict::TooSoon, 0};
    }
    state.attempts[address] = now;
    if (!state.pending || now >= state.pending->expires || state.pending->wrong >= kWrongInAll) {
        state.pending.reset();
        return {Verdict::NoCode, 0};
    }
    PendingCode& code = *state.pending;
    const std::uint8_t before = code.wrong_by_address.contains(address) ? code.wrong_by_address[address] : 0;
    if (before >= kWrongPerAddress) return {Verdict::Wrong, 0};
    if (same_digits(sent, code.code)) {
        state.pending.reset();
        return {Verdict::Right, 0};
    }
    ++code.wrong;
    code.wrong_by_address[address] = static_cast<std::uint8_t>(before + 1);
    const unsigned left = static_cast<unsigned>(kWrongPerAddress - 1 - before);
    if (code.wrong >= kWrongInAll) state.pending.reset();
    return {Verdict::Wrong, left};
}

}  // namespace kzo::remote
