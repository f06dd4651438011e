#pragma once

// The window's code has a namespace of its own and reads the toolkit's names as its own.
namespace kzo::ui {}
namespace kzo::window {
using namespace kzo::ui;
}
