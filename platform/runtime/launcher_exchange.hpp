#pragma once
// Between the console launcher and the program it starts for a command: the launcher sends a plain add to
// the running program itself and, for any answer but "ok", hands the exchange on in an open file whose
// number this variable gives, so the program reports it as its own without sending the add again.

namespace kzo::platform {

inline constexpr const char* kCarriedExchangeVariable = "KZO_LAUNCHER_EXCHANGE_FD";

}  // namespace kzo::platform
