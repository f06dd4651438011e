#pragma once
// The settings record as JSON: the key table, the readers of JSON text and of JSON values (object and
// array forms), the list-file writer and the value writer.
//
// Both readers go through one table of 160 keys and one codec per shape, so a key reads alike from the
// list file and from a merged value; errors read from text end with " at line L column C", errors read
// from a value carry no position.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/codec.hpp"
#include "json/error.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "model/settings.hpp"

namespace kzo::model {

inline constexpr std::size_t kSettingsKeyCount = 160;
inline constexpr std::size_t kUnknownSettingsKey = kSettingsKeyCount;
// The nesting a whole document may use; the containing list file's object is its first level.
inline constexpr std::size_t kSettingsMaxDepth = 127;

// The declaration index of a key (exact, case-sensitive), or kUnknownSettingsKey.
std::size_t settings_key_index(std::string_view key);
// The key at a declaration index; empty past the end.
std::string_view settings_key_name(std::size_t index);
// Whether the writers ever write the key (all but torrent_associations).
bool settings_key_written(std::size_t index);

// The record from JSON text, in the object or the array form. `depth_used` counts the levels the
// containing records already use (0 for a settings value on its own).
std::expected<Settings, json::Error> read_settings_json(std::string_view text, std::size_t depth_used = 0);

// A containing record's "settings" member, parsed from text (positions kept) or built in memory.
std::expected<Settings, json::Error> read_settings_text_value(const json::Value& v);
// From a generic JSON value: an object (settings_from_value), an array (settings_from_array), else
// "invalid type: <found>, expected struct Settings".
std::expected<Settings, json::Error> settings_from_json_value(json::Value v);
std::expected<Settings, json::Error> settings_from_value(json::Value object);
std::expected<Settings, json::Error> settings_from_array(json::Value array);

// The list file's "settings" member: an object with the 159 written keys in declaration order.
void write_settings(const Settings& s, json::Writer& w);
std::expected<std::string, json::Error> settings_to_text(const Settings& s, bool pretty = true);
// A generic value object, members in ascending byte order of the key; secrets sealed unless the thread
// is in stored_secrets_mode. Fails only on an interface_font that is not UTF-8.
std::expected<json::Value, json::Error> settings_to_value(const Settings& s);

// Puts every object's members, at every depth, in ascending byte order of the key.
void sort_members_deep(json::Value& v);

// For containing records: field<&ListFile::settings, model::SettingsCodec>("settings").
struct SettingsCodec {
    static std::expected<Settings, json::Error> read(const json::Value& v, const json::ReadOptions& options);
    static void write(const Settings& s, json::Writer& w);
};

}  // namespace kzo::model
