#pragma once
// Every reader of outside torrent bytes, run on one input: each must give its error or default, never crash
// or hang. Shared by the fixed-seed test and the libFuzzer entry.

#include <string>
#include <string_view>

#include "torrent/bencode_scan.hpp"
#include "torrent/names.hpp"
#include "torrent/saved_list.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/trackers.hpp"

namespace kzo::torrent::fuzz {

inline void exercise(std::string_view data) {
    (void)check_torrent_files(data);
    (void)read_torrent_files(data);
    (void)magnet_link_of_torrent(data);
    (void)bytes_done_per_file(data, data.substr(0, data.size() / 2));
    (void)torrent_trackers(data);
    (void)torrent_is_private(data);
    if (auto stripped = strip_refused_trackers(data, true)) (void)read_top_dictionary(*stripped);
    (void)add_trackers_to_torrent(data,
                                  {"http://tracker.example.org/announce", std::string(data.substr(0, 64))});
    (void)read_announce_list(data);
    (void)strip_refused_magnet_trackers(data, false);
    (void)magnet_trackers(data);
    (void)parse_torrent_ref(data);
    (void)parse_ip_text(data);
    (void)tracker_allowed(data, false);
    (void)check_torrent_path(data);
    (void)check_new_torrent_name(data, true);
    (void)parse_saved_list(data);
}

}  // namespace kzo::torrent::fuzz
