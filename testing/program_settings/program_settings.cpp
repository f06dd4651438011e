#include "testing/program_settings/program_settings.hpp"

#include "model/builtin_lists.hpp"
#include "model/load_at_start.hpp"
#include "testing/program_settings/capture_values.hpp"

namespace kzo::testing {

std::string program_capture_values(const std::filesystem::path& list) {
    model::Settings s = model::load_settings_at_start(list).value_or(model::default_settings());
    // What the program's start applies to a list that read.
    if (model::load_settings_at_start(list)) model::upgrade_builtin_lists(s);
    return capture_values_json(s);
}

}  // namespace kzo::testing
