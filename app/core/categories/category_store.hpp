#pragma once
// The category definitions of the settings, published for code far from the application object: the user
// categories, the edits of the built-ins and the extension index derived from them. The application object
// publishes them from each settings snapshot it swaps in; any thread reads them. The generation grows on
// every change, so what a window derived from categories can notice that it is stale.

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/settings.hpp"

namespace kzo::app {

// The category definitions the category lookup reads; the generation grows on every change.
struct PublishedCategories {
    std::vector<model::BuiltinEdit> builtin;
    std::vector<model::CustomCategory> custom;
    std::uint64_t generation = 0;
};
// Publishes the settings' categories; equal lists change nothing (the index is kept).
void apply_category_settings(const model::Settings& settings);
PublishedCategories published_categories();
std::uint64_t published_category_generation();

// The category of a file name over the published definitions; the index is built on first use after a
// change. Allocates nothing once the index is there.
model::CategoryKind published_category_for_file_name(std::string_view file_name);

}  // namespace kzo::app
