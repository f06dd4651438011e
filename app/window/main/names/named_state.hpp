#pragma once
// What windows opened by name asked for, as the main window keeps it: the Options page and its samples
// (the Options window itself takes them through ask_options_samples), the category question and the ZIP
// preview asked for. Each window reads its part once it exists; until then the record says what was asked.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "model/settings.hpp"

namespace kzo::window {

struct OptionsAsk {
    std::size_t page = 0;
    std::string word;        // the page word, for the page sample
    std::string field_text;  // after a second colon: the Save-to folder sample
    bool to_front = true;
    // That sample's folder field: the save folder, with a trailing separator, of the category whose shown
    // name is the text in any ASCII letter case.
    std::optional<std::string> save_to_field;
    bool operator==(const OptionsAsk&) const = default;
};

struct CategoryAsk {
    app::CommandKind kind = app::CommandKind::CategoryProps;  // or DeleteCategory
    model::CategoryKind category;
    bool remove_downloads = false;  // the confirmation's second choice already chosen
    bool operator==(const CategoryAsk&) const = default;
};

struct NamedWindowState {
    std::optional<OptionsAsk> options;
    std::optional<CategoryAsk> category;
    std::optional<std::uint64_t> zip_preview;
};

}  // namespace kzo::window
