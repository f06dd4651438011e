#pragma once
// Settings that hold a list of entries separated by white space: the captured file types (auto_types) and
// the site lists (excluded_sites, video_panel_sites). The lists stay texts; the edits take a list text and
// give the new one for the caller to store.

#include <string>
#include <string_view>
#include <vector>

namespace kzo::ipc {

// The default of auto_types: 291 entries, sorted, separated by single spaces.
extern const std::string_view kBuiltInTypeList;
// Earlier defaults, kept so that a saved list still equal to one of them is upgraded.
extern const std::string_view kFirstDefaultTypeList;
extern const std::string_view kSecondDefaultTypeList;
extern const std::string_view kThirdDefaultTypeList;
// The default of excluded_sites: hosts whose downloads are never taken automatically.
extern const std::string_view kBuiltinExcludedSites;

// The entries of a list text, split at Unicode white space; runs count as one separator.
std::vector<std::string_view> list_entries(std::string_view list);

// Whether the extension of the file name (after its last ".") matches an entry; "R0*" is a prefix pattern
// and "*" matches every extension, the empty one too. A name without a "." matches nothing.
bool type_list_matches(std::string_view list, std::string_view file_name);

// The entries upper-cased in ASCII, in their order.
std::vector<std::string> type_list_words(std::string_view list);

// Whether a saved auto_types should be replaced by the built-in list: its entries, upper-cased, sorted and
// freed of repeats, equal those of one of the earlier defaults.
bool is_earlier_default_type_list(std::string_view list);

// The clipboard watcher's test: types only the newer built-in list knows are never offered, and a lone "*"
// entry counts for nothing here.
bool clipboard_type_offered(std::string_view auto_types, std::string_view file_name);

// Whether one site-list entry covers the host (given in lower case). "*.d" covers d and every host ending
// in ".d"; a scheme in front and a path behind the entry are ignored.
bool site_entry_covers_host(std::string_view host, std::string_view entry);

// The list with the host appended, unless the host is empty, holds a character a host cannot hold, or is
// covered by an entry already.
std::string add_site_to_list(std::string_view list, std::string_view host);

// The list without the entries that cover the host; entries holding "*" always stay. Re-joined with single
// spaces.
std::string remove_host_from_list(std::string_view list, std::string_view host);

// The list without the entries equal to the entry ignoring ASCII case. Re-joined with single spaces.
std::string remove_entry_from_list(std::string_view list, std::string_view entry);

}  // namespace kzo::ipc
