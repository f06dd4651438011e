#include "model/settings_file/settings_merge.hpp"

#include "model/secrets.hpp"
#include "model/settings_file/settings_json.hpp"

namespace kzo::model {

// A record that does not convert stands as null: a null edit changes nothing, a null copy lets every edited
// member through, and null settings in force read back as no record. A failed read-back takes the edited
// record unchanged; neither failure is shown or logged.
Settings merge_edited_settings(const Settings& in_force, const Settings& copy, const Settings& edited) {
    // Secrets travel as held: sealing is not deterministic, so sealed forms would always differ and carry
    // the stale copy's secret over; and no read-back may reach the credential store.
    StoredSecretsScope clear_secrets;
    auto as_value = [](const Settings& s) { return settings_to_value(s).value_or(json::Value{}); };
    json::Value merged = as_value(in_force);
    if (!merged.is_object()) return edited;
    const json::Value copy_value = as_value(copy);
    const json::Value edited_value = as_value(edited);
    if (const json::Members* members = edited_value.if_object()) {
        for (const json::Member& m : *members) {
            const json::Value* before = copy_value.find(m.key);
            if (!before || !(*before == m.value)) merged.set_sorted(m.key, m.value);
        }
        // A member the edit left out (an optional key cleared) is cleared in force too.
        if (const json::Members* was = copy_value.if_object()) {
            for (const json::Member& m : *was) {
                if (edited_value.find(m.key)) continue;
                std::erase_if(*merged.if_object(), [&](const json::Member& x) { return x.key == m.key; });
            }
        }
    }
    auto result = settings_from_json_value(std::move(merged));
    if (!result) return edited;
    // Not written, so not in the values: keep what the settings in force hold.
    result->torrent_associations = in_force.torrent_associations;
    return std::move(*result);
}

}  // namespace kzo::model
