// Linked into every window test program that compares goldens: the window's pictures and dumps lie beside
// its tests, apart from the toolkit's.
#include <filesystem>

#include "ui/testing/golden.hpp"

namespace {
[[maybe_unused]] const bool chosen = [] {
    kzo::ui::testing::set_golden_folder(std::filesystem::path(KZO_SOURCE_DIR) / "app/window/tests/golden");
    return true;
}();
}  // namespace
