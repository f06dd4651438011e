#pragma once
// One search of Find file: what to look for and where. The Find window edits one; the last one run is kept
// for Find next.

#include <string>

namespace kzo::app {

struct FindSearch {
    std::string text;  // as typed; trimmed when used
    bool in_file_name = true;
    bool in_description = false;
    bool in_addresses = false;  // address, its host, the source text, the page and the referer
    bool match_case = false;
    bool whole_text = false;
    bool operator==(const FindSearch&) const = default;
};

}  // namespace kzo::app
