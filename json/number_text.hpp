#pragma once
// The text form of a double, used by the writer and by error messages alike.

#include <string>

namespace kzo::json {

// The shortest digits that read back to the same double, laid out like this:
//   whole numbers below 1e16 in decimal with ".0":   1.0, 1000000000000000.0
//   other numbers from 1e-5 to below 1e16 in decimal: 0.5, 1700000000.5, 0.00001
//   the rest with an exponent, no '+':               1e16, 1e300, 1.5e-7
// Negative zero is "-0.0". A double that is not finite has no JSON form (messages show "NaN",
// "inf", "-inf"; the writer puts null instead).
std::string format_json_double(double d);

}  // namespace kzo::json
