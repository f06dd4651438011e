/*
 * Hands owned pairs to `format_named`, so its filling and isolation rules hold for them unchanged.
 */
#include "i18n/named_values.hpp"

#include "i18n/message_format.hpp"

namespace kzo::i18n {

std::string format_named_values(std::string_view pattern,
                                const std::vector<std::pair<std::string, std::string>>& values) {
    return format_named(pattern, platform::named_texts(values));
}

}  // namespace kzo::i18n
