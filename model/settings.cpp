/*
 * Names the built-in categories, fills a fresh settings record, and maps the raw numbers a record
 * keeps as read to values in range, without altering the record.
 */
#include "model/settings.hpp"

#include "model/builtin_lists.hpp"
#include "model/regional.hpp"

namespace kzo::model {

std::string_view builtin_category_name(Category kind) {
    switch (kind) {
        case Category::Compressed:
            return "Compressed";
        case Category::Documents:
            return "Documents";
        case Category::Music:
            return "Music";
        case Category::Programs:
            return "Programs";
        case Category::Video:
            return "Video";
        case Category::Torrents:
            return "Torrents";
        case Category::General:
        case Category::Custom:
            // With no default label, compilers can warn when a new enumerator lacks a case here.
            break;
    }
    return "General";
}

Settings default_settings() {
    Settings s;
    s.browsers.reserve(kBuiltinBrowsers.size());
    for (std::string_view name : kBuiltinBrowsers) s.browsers.emplace_back(std::string(name), true);
    s.auto_types = std::string(kBuiltinAutoTypes);
    s.excluded_sites = std::string(kBuiltinExcludedSites);
    s.regional = regional_from_locale();
    // Cleared after the whole of `regional` is assigned; set earlier, it would be overwritten.
    s.regional.custom = false;
    return s;
}

DuplicateAction effective_duplicate_action(const Settings& s) {
    // The cast relies on the enumerators keeping their order from 0: 3 gives ResumeOrShowComplete,
    // 4 gives Ask.
    return s.duplicate_action <= 3 ? static_cast<DuplicateAction>(s.duplicate_action) : DuplicateAction::Ask;
}

ProxyMode effective_proxy_mode(const Settings& s) {
    return s.proxy_mode <= 3 ? static_cast<ProxyMode>(s.proxy_mode) : ProxyMode::Other;
}

DnsMode effective_dns_mode(const Settings& s) {
    return s.dns_mode <= 3 ? static_cast<DnsMode>(s.dns_mode) : DnsMode::System;
}

ExtractSubfolder effective_extract_subfolder(const Settings& s) {
    // The bound is 2 because this enumeration has three values, not four.
    return s.extract_subfolder <= 2 ? static_cast<ExtractSubfolder>(s.extract_subfolder)
                                    : ExtractSubfolder::WhenSeveral;
}

std::uint8_t effective_week_start(const Regional& r) {
    // For example, 7 becomes 0 (Sunday) and 9 becomes 2 (Tuesday).
    return static_cast<std::uint8_t>(r.week_start % 7);
}

}  // namespace kzo::model
