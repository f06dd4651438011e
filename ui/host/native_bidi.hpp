#pragma once
// Window titles for the desktop: the window manager and the taskbar draw titles themselves and may not
// honour the isolate marks our formatted texts carry, so runs are rewritten with the older marks and
// embeddings (LRM/RLM, LRE/RLE, PDF) that every bidi implementation knows.

#include <string>
#include <string_view>

namespace kzo::ui {

// `rtl`: whether the interface is laid out right to left.
std::string native_bidi_text(std::string_view text, bool rtl);
// The same for the active interface language.
std::string native_bidi_text(std::string_view text);

}  // namespace kzo::ui
