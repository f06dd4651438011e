#pragma once
// What a debrid service said of an account's standing when it was checked: kept as what it is on the
// sign-in's thread and worded in the interface language where it is shown (the account window's status
// line, the account's saved line when it is added).

#include <cstdint>
#include <optional>
#include <string>

namespace kzo::model {

struct AccountStanding {
    std::optional<bool> premium;               // none: the service doesn't say
    std::optional<std::int64_t> seconds_left;  // premium's time left, only above 0
    bool operator==(const AccountStanding&) const = default;
};

// "premium, {days} days left", "premium", "free account: links need premium" or "the service doesn't say
// whether it is premium", in the interface language.
std::string account_standing_text(const AccountStanding& standing);

}  // namespace kzo::model
