#pragma once
// A download's log lines as the window shows them. The engine writes its lines in English, joined from
// their parts, and the list file, the console and the MCP keep and read them so; the window matches each
// stored line against the sentences the engine writes and shows the matching one in the interface
// language, with the line's own values put back in (a failure inside as the windows word it, a size in the
// language's units). A line of no known kind (the core's, already in the language it was written in; a
// helper's) is shown as stored. Pure and cheap: a tip asks for twelve lines.

#include <string>
#include <string_view>

namespace kzo::window {

std::string shown_log_line(std::string_view stored);

}  // namespace kzo::window
