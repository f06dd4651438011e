/*
 * Keeps the table of named textures, with every method holding the one mutex. Names are found by a
 * walk over the entries, and load and reload draw generations from one counter.
 */
#include "ui/core/images/textures.hpp"

#include <utility>

namespace kzo::ui {

TextureId Textures::load(std::string name, Image premultiplied, TexParams params) {
    std::lock_guard lock(mutex_);
    // A reload swaps in a new image, so snapshots taken earlier keep the old pixels alive.
    auto image = std::make_shared<const Image>(std::move(premultiplied));
    for (auto& [id, e] : entries_) {
        if (e.name == name) {
            e.image = std::move(image);
            e.params = params;
            e.generation = ++generation_;
            return id;
        }
    }
    // Ids only count up: a name freed and loaded again gets a new one.
    const TextureId id{next_++};
    entries_[id] = TextureEntry{std::move(name), std::move(image), params, ++generation_};
    return id;
}

void Textures::free(TextureId id) {
    std::lock_guard lock(mutex_);
    entries_.erase(id);
}

std::optional<TextureId> Textures::find(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, e] : entries_) {
        if (e.name == name) return id;
    }
    return std::nullopt;
}

std::map<TextureId, TextureEntry> Textures::snapshot() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

}  // namespace kzo::ui
