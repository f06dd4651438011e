#include "i18n/named_values.hpp"

#include "i18n/message_format.hpp"

namespace kzo::i18n {

std::string format_named_values(std::string_view pattern,
                                const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<NamedValue> named;
    named.reserve(values.size());
    for (const auto& [name, value] : values) named.push_back({name, value});
    return format_named(pattern, named);
}

}  // namespace kzo::i18n
