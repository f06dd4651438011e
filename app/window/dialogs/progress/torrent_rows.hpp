#pragma once
// The texts of the torrent tabs' tables, made from one frame's live figures: the Files tab's cells and the
// choice an untick or a tick makes, the peers, the trackers, the pieces' count and the General tab's
// property rows. Pure functions of their arguments and the interface language.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/core/view/face.hpp"
#include "app/window/base/window_namespace.hpp"
#include "model/item.hpp"

namespace kzo::window {

// "Skipped" for a file not wanted, else the share done (one decimal; 100% for an empty file).
std::string file_done_text(const app::TorrentFileRow& row, std::uint64_t done);
// The bytes done of a row from the figures' per-file list; 0 past its end.
std::uint64_t row_done(const app::TorrentTabData& data, const app::TorrentFileRow& row);
// File, Size, Done.
std::vector<std::string> file_cells(const app::TorrentTabData& data, const app::TorrentFileRow& row);
// The choice that flipping row `row` makes; none when it would leave no file wanted (or there is no row).
std::optional<app::TorrentFileChoice> toggled_choice(std::span<const app::TorrentFileRow> rows,
                                                     std::size_t row);

// Address, Client, Received, Sent.
std::vector<std::string> peer_cells(const app::TorrentPeerRow& peer);
// One row per tracker; without trackers the one row saying where the peers come from.
std::vector<std::string> tracker_rows(const std::vector<std::string>& trackers);

// "{have} of {total} pieces ({size} each)", or without the word "pieces" for the General tab.
std::string pieces_count_text(std::span<const std::uint8_t> have, std::uint32_t piece_length, bool worded);
// The same from the count of pieces had and of all pieces.
std::string pieces_count_text(std::uint64_t had, std::uint64_t total, std::uint32_t piece_length,
                              bool worded);
// Uploaded over downloaded with two decimals; 0 when nothing was downloaded.
std::string share_ratio_text(std::uint64_t uploaded, std::uint64_t downloaded);

// The General tab's eight property and value rows; without figures "Peers" is empty and the ratio
// divides by the download's own count.
std::vector<std::array<std::string, 2>> general_rows(const model::Item& item, const app::TorrentTabData& data,
                                                     bool keep_sharing);

}  // namespace kzo::window
