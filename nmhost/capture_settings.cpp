#include "nmhost/capture_settings.hpp"

#include <array>

#include "ipc/capture_lists.hpp"
#include "ipc/data_folder.hpp"
#include "json/parse_keeping.hpp"
#include "json/reader.hpp"
#include "json/record.hpp"
#include "platform/fs_helpers.hpp"

namespace kzo {

namespace nmhost {
namespace {
// The top level of the list file as the host reads it: every member but "settings" is skipped.
struct Stored {
    CaptureRules settings = default_capture_rules();
};
}  // namespace
}  // namespace nmhost

template <>
struct json::Record<nmhost::CaptureRules> {
    using C = nmhost::CaptureRules;
    static constexpr std::string_view name = "Settings";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::advanced_integration>("advanced_integration"),
        json::field<&C::browsers>("browsers"),
        json::field<&C::auto_types>("auto_types"),
        json::field<&C::excluded_sites>("excluded_sites"),
        json::field<&C::excluded_addresses>("excluded_addresses"),
        json::field<&C::video_panel>("video_panel"),
        json::field<&C::video_panel_sites>("video_panel_sites"),
        json::field<&C::video_panel_compact>("video_panel_compact"),
        json::field<&C::video_panel_full>("video_panel_full"),
        json::field<&C::video_panel_scale>("video_panel_scale"),
        json::field<&C::capture_opened>("capture_opened"),
        json::field<&C::capture_min_kb>("capture_min_kb"),
        json::field<&C::torrent_handler>("torrent_handler"),
    });
    // The program's array form places its own full key list; the host knows only thirteen of them.
    static constexpr bool allow_array = false;
};

template <>
struct json::Record<nmhost::Stored> {
    using C = nmhost::Stored;
    static constexpr std::string_view name = "ListFile";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::settings>("settings"),
    });
    static constexpr bool allow_array = false;
};

namespace nmhost {

namespace fs = std::filesystem;

CaptureRules default_capture_rules() {
    return CaptureRules{};
}

std::optional<CaptureRules> read_capture_rules_text(std::string_view text) {
    // The program skips a byte-order mark in its list file; so does the host, to decide alike.
    json::ParseOptions parse;
    parse.skip_bom = true;
    // The list of downloads is checked but never held: the host needs only the settings.
    static constexpr std::string_view kKeep[] = {"settings"};
    auto value = json::parse_keeping(text, parse, kKeep);
    if (!value) return std::nullopt;
    auto stored = json::read<Stored>(*value);
    if (!stored) return std::nullopt;
    CaptureRules rules = std::move(stored->settings);
    if (ipc::is_earlier_default_type_list(rules.auto_types))
        rules.auto_types = std::string(ipc::kBuiltInTypeList);
    return rules;
}

CaptureRules read_capture_rules_at(const fs::path& list) {
    for (int n = -1; n <= 2; ++n) {
        fs::path p = list;
        if (n == 0) p += ".bak";
        if (n > 0) p += "." + std::to_string(n) + ".bak";
        auto bytes = platform::read_file(p);
        if (!bytes) continue;
        if (auto rules = read_capture_rules_text(*bytes)) return std::move(*rules);
    }
    return default_capture_rules();
}

CaptureRules read_stored_settings() {
    auto folder = ipc::data_folder();
    if (!folder) return default_capture_rules();
    return read_capture_rules_at(*folder / "downloads.json");
}

}  // namespace nmhost
}  // namespace kzo
