/*
 * Keeps the named icon sets for the whole process and hands out shared, read-only handles to them.
 * The first register or find call builds the built-in sets; later registrations swap a handle
 * under the lock and raise a counter that readers can poll without locking.
 */
#include "ui/theme/icons/icon_registry.hpp"

#include <atomic>
#include <utility>

namespace kzo::ui::theme {
namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::string, IconSetPtr> sets;
    // Starts at 1, so generation 0 marks a set that was never registered.
    std::uint64_t next_generation = 1;
};

// Process-wide: counts the changes of the one registry; readers compare it to see a change.
std::atomic<std::uint64_t> g_changes{0};

IconSetPtr stamp(IconSet set, std::uint64_t generation) {
    set.generation = generation;
    return std::make_shared<const IconSet>(std::move(set));
}

Registry& registry() {
    // Process-wide: the icon sets are the same for every window.
    static Registry* r = [] {
        // Never deleted, so lookups during program exit still find it. The static's initialiser
        // runs once, and other threads wait for it.
        auto* made = new Registry;
        for (std::string_view name : kBuiltinIconSets) {
            IconSet set =
                index_icon_set(builtin_icon_files(name, "/usr/share/icons"), builtin_recolours_svgs(name));
            made->sets.emplace(std::string(name), stamp(std::move(set), made->next_generation++));
        }
        return made;
    }();
    return *r;
}

}  // namespace

std::uint64_t register_icon_set(const std::string& name, IconSet set) {
    Registry& r = registry();
    IconSetPtr old;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(r.mutex);
        generation = r.next_generation++;
        auto& slot = r.sets[name];
        // The slot changes before the counter rises, so a reader that sees the new count finds the
        // new set.
        old = std::exchange(slot, stamp(std::move(set), generation));
        g_changes.fetch_add(1, std::memory_order_release);
    }
    return generation;  // `old` is released outside the lock
}

IconSetPtr find_icon_set(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.sets.find(std::string(name));
    return it == r.sets.end() ? nullptr : it->second;
}

std::uint64_t icon_registry_generation() {
    return g_changes.load(std::memory_order_acquire);
}

bool builtin_recolours_svgs(std::string_view set) {
    return set == "metro";
}

}  // namespace kzo::ui::theme
