/*
 * Keeps one process-wide copy of the category lists behind a shared mutex and matches file names
 * against an extension index built from them. Applying settings replaces the lists that differ,
 * drops the index and raises the generation. The next name with an extension rebuilds the index
 * under the exclusive lock, and later lookups share it.
 */
#include "app/core/categories/category_store.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "app/core/categories/extension_index.hpp"

namespace kzo::app {

namespace {

struct Store {
    std::shared_mutex lock;
    PublishedCategories lists;
    std::optional<ExtensionIndex> index;  // none until a name is matched after a change
};

Store& store() {
    // Process-wide until the settings' derived values get one holder: published on each swap.
    static Store instance;
    return instance;
}

}  // namespace

void apply_category_settings(const model::Settings& settings) {
    Store& s = store();
    std::unique_lock lock(s.lock);
    bool changed = false;
    if (s.lists.builtin != settings.builtin_categories) {
        s.lists.builtin = settings.builtin_categories;
        changed = true;
    }
    if (s.lists.custom != settings.custom_categories) {
        s.lists.custom = settings.custom_categories;
        changed = true;
    }
    if (!changed) return;
    // Dropped under the same lock as the list change, so no lookup can match new lists against the
    // old index.
    s.index.reset();
    ++s.lists.generation;
}

PublishedCategories published_categories() {
    Store& s = store();
    std::shared_lock lock(s.lock);
    return s.lists;
}

std::uint64_t published_category_generation() {
    Store& s = store();
    std::shared_lock lock(s.lock);
    return s.lists.generation;
}

model::CategoryKind published_category_for_file_name(std::string_view file_name) {
    const std::optional<std::string_view> extension = file_extension(file_name);
    if (!extension) return model::CategoryKind{};
    Store& s = store();
    {
        std::shared_lock lock(s.lock);
        if (s.index) return match_extension(*extension, *s.index);
    }
    // A shared lock cannot be upgraded, so the block above releases it first; taking this one
    // while still holding it would deadlock.
    std::unique_lock lock(s.lock);
    // Another thread may have built it meanwhile.
    if (!s.index) s.index = build_extension_index(s.lists.custom, s.lists.builtin);
    return match_extension(*extension, *s.index);
}

}  // namespace kzo::app
