#pragma once
// Applying edited settings: only what the user changed replaces the settings in force, so a value that
// changed meanwhile elsewhere (a refreshed sign-in token, a window size) is not put back to the window's
// stale copy.

#include "model/settings.hpp"

namespace kzo::model {

// Every key whose value differs between `copy` (what the editing window started from) and `edited` is
// taken from `edited`; every other key stays as `in_force` holds it. Secrets are compared by their clear
// values. When the merged value does not read back, that is logged and `edited` is the result.
Settings merge_edited_settings(const Settings& in_force, const Settings& copy, const Settings& edited);

}  // namespace kzo::model
