#pragma once

#include "app/window/base/window_namespace.hpp"

// The window's test helpers read the toolkit harness's names as their own.
namespace kzo::ui::testing {}
namespace kzo::window::testing {
using namespace kzo::ui::testing;
}
