/*
 * Wraps the engine's safe_file_name in a lambda that captures nothing, so the rule stays valid
 * inside the returned request after both functions have ended.
 */
#include "app/window/main/drops/save_as.hpp"

#include "app/window/base/window_namespace.hpp"
#include "engine/naming/file_name.hpp"

namespace kzo::window {

host::NameRule download_name_rule() {
    return [](std::string_view name) { return engine::safe_file_name(name); };
}

host::FileDialogRequest download_save_as_request(std::string title, const std::filesystem::path& folder,
                                                 const std::string& default_name) {
    return host::save_as_request(std::move(title), folder, default_name, download_name_rule());
}

}  // namespace kzo::window
