#pragma once
// The Connection page's DNS drop-down over the settings' two DNS keys: which entry shows, and what choosing
// one stores. Entry 0 is the system's DNS, 1 to 5 the presets in their table order, 6 another DNS.

#include <array>
#include <cstddef>
#include <string_view>

#include "model/settings.hpp"

namespace kzo::app {

inline constexpr std::array<std::string_view, 5> kDnsPresetKeys{"cloudflare", "google", "quad9", "adguard",
                                                                "nextdns"};
inline constexpr std::size_t kDnsEntryCount = 7;

// 0 while `dns_mode` is 0; else the preset's place (1 to 5) of `dns_provider`; else 6.
std::size_t dns_entry_of(const model::Settings& settings);

// Stores the chosen entry; true when the DNS servers window is to open with it (every entry but 0).
bool choose_dns_entry(model::Settings& settings, std::size_t entry);

}  // namespace kzo::app
