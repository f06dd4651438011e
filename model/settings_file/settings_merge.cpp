#include "model/settings_file/settings_merge.hpp"

#include "model/secrets.hpp"
#include "model/settings_file/settings_json.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::model {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::settings";

}  // namespace

Settings merge_edited_settings(const Settings& in_force, const Settings& copy, const Settings& edited) {
    // Secrets travel as held: sealing is not deterministic, so sealed forms would always differ and carry
    // the stale copy's secret over; and no read-back may reach the credential store.
    StoredSecretsScope clear_secrets;
    auto force_value = settings_to_value(in_force);
    auto copy_value = settings_to_value(copy);
    auto edited_value = settings_to_value(edited);
    if (!force_value || !copy_value || !edited_value) {
        const json::Error& e = !force_value  ? force_value.error()
                               : !copy_value ? copy_value.error()
                                             : edited_value.error();
        log::warn(kLogTarget,
                  "settings: edited settings applied whole; a record doesn't convert (" + e.message + ")");
        return edited;
    }
    json::Value merged = std::move(*force_value);
    for (const json::Member& m : *edited_value->if_object()) {
        const json::Value* before = copy_value->find(m.key);
        if (!before || !(*before == m.value)) merged.set_sorted(m.key, m.value);
    }
    // A member the edit left out (an optional key cleared) is cleared in force too.
    for (const json::Member& m : *copy_value->if_object()) {
        if (edited_value->find(m.key)) continue;
        json::Members& members = *merged.if_object();
        std::erase_if(members, [&](const json::Member& x) { return x.key == m.key; });
    }
    auto result = settings_from_json_value(std::move(merged));
    if (!result) {
        log::warn(kLogTarget, "settings: the merged settings don't read back (" + result.error().message +
                                  "); the edited settings are applied whole");
        return edited;
    }
    // Not written, so not in the values: keep what the settings in force hold.
    result->torrent_associations = in_force.torrent_associations;
    return std::move(*result);
}

}  // namespace kzo::model
