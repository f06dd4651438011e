#pragma once
// Per-id temporary memory shared by every window of one context; what one window keeps for itself goes when
// it closes. An entry of an unexpected type counts as absent, so two users that picked the same id by
// mistake cannot read each other's values as garbage.
// Window thread only: no lock.

#include <any>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ui/core/id.hpp"

namespace kzo::ui {

// A text with its caret and selection, as one undo step brings them back.
struct TextEditSnapshot {
    std::string text;
    std::size_t caret = 0;
    std::size_t anchor = 0;
};

// Caret, selection and undo of one text edit, kept while it is unfocused so menus can act on it.
struct TextEditState {
    std::size_t caret = 0;               // byte offset
    std::size_t anchor = 0;              // the other end of the selection; equal to caret when none
    std::vector<TextEditSnapshot> undo;  // earlier texts with their carets and selections
    std::vector<TextEditSnapshot> redo;
};

class Memory {
  public:
    template <class T>
    const T* get(Id id) const {
        auto it = entries_.find(id);
        return it == entries_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    template <class T>
    T* get_mut(Id id) {
        auto it = entries_.find(id);
        return it == entries_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    // An entry of another type is replaced by `init`.
    template <class T>
    T& get_or(Id id, T init = {}) {
        auto& slot = entries_[id];
        if (T* p = std::any_cast<T>(&slot)) return *p;
        slot = std::move(init);
        return *std::any_cast<T>(&slot);
    }
    template <class T>
    void put(Id id, T value) {
        entries_[id] = std::move(value);
    }
    // Reads and removes; an entry of another type stays where it is.
    template <class T>
    std::optional<T> take(Id id) {
        auto it = entries_.find(id);
        if (it == entries_.end()) return std::nullopt;
        T* p = std::any_cast<T>(&it->second);
        if (p == nullptr) return std::nullopt;
        std::optional<T> out(std::move(*p));
        entries_.erase(it);
        return out;
    }
    // `get_or` for an entry that belongs to one window (a cache of what it drew): it goes with the window.
    template <class T>
    T& get_or_of(ViewportId window, Id id, T init = {}) {
        windows_[window].insert(id);
        return get_or<T>(id, std::move(init));
    }
    template <class T>
    void put_of(ViewportId window, Id id, T value) {
        windows_[window].insert(id);
        put<T>(id, std::move(value));
    }
    // The entries of a window that closed.
    void forget_window(ViewportId window) {
        const auto it = windows_.find(window);
        if (it == windows_.end()) return;
        for (Id id : it->second) entries_.erase(id);
        windows_.erase(it);
    }
    void remove(Id id) { entries_.erase(id); }
    bool contains(Id id) const { return entries_.contains(id); }
    std::size_t size() const { return entries_.size(); }

    TextEditState& text_edit(Id id) { return get_or<TextEditState>(id.with("text-edit")); }

  private:
    std::unordered_map<Id, std::any, IdHash> entries_;
    std::unordered_map<ViewportId, std::unordered_set<Id, IdHash>, IdHash> windows_;
};

}  // namespace kzo::ui
