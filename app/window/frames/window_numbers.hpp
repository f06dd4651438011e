#pragma once
// Windows of which several can be open at once (a file-information window per new download, and the like):
// each takes the smallest number from 1 that no open window of its kind holds, so numbers are reused. The
// key is the kind's base name for number 1 and the base name, "-" and the number past it ("file-info",
// "file-info-2", ...). The number less one is the window's cascade step, so each later window opens
// further on from the one before.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

// The key of window `number` of the kind `base`.
std::string numbered_title(std::uint32_t number, std::string_view base);

// The smallest number from 1 that `taken` does not hold.
std::uint32_t smallest_free_number(const std::set<std::uint32_t>& taken);

// The numbers the open windows of each kind hold.
class WindowNumbers {
  public:
    // A new window of `kind`: its number, taken until `release`.
    std::uint32_t take(std::string_view kind);
    void release(std::string_view kind, std::uint32_t number);
    const std::set<std::uint32_t>& taken(std::string_view kind) const;

  private:
    std::map<std::string, std::set<std::uint32_t>, std::less<>> taken_;
};

// The cascade step of window `number`: 0 for the first.
inline int cascade_step(std::uint32_t number) {
    return number > 1 ? static_cast<int>(number - 1) : 0;
}

}  // namespace kzo::window
