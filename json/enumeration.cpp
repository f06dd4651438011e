/*
 * Splits a value into a variant name and optional data for the enumeration codecs; the tag points
 * into the value, which must outlive it.
 */
#include "json/enumeration.hpp"

namespace kzo::json {

std::expected<VariantTag, Error> read_variant_tag(const Value& v) {
    if (const std::string* name = v.if_string()) return VariantTag{*name, nullptr, v.end_at()};
    if (const Members* members = v.if_object()) {
        if (members->size() != 1) return std::unexpected(invalid_value(v, "map with a single key"));
        const Member& only = members->front();
        return VariantTag{only.key, &only.value, only.key_at()};
    }
    return std::unexpected(invalid_type(v, "string or map"));
}

}  // namespace kzo::json
