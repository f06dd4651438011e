#include "torrent/torrent_error.hpp"

#include <fmt/format.h>

#include "platform/runtime/overloaded.hpp"
#include "platform/text/text.hpp"

namespace kzo::torrent {

using platform::Overloaded;

std::string describe(const TorrentError& error) {
    return std::visit(
        Overloaded{
            [](const NotATorrent& e) {
                if (!e.why.empty()) return "this .torrent file can't be read: " + e.why;
                return std::string("this is not a magnet link or a .torrent file");
            },
            [](const BadPieces&) {
                return std::string("this .torrent file is damaged: its pieces don't match its files");
            },
            [](const UnsafeName& e) {
                return fmt::format("this torrent has a file name that isn't safe to write here: {} ({})",
                                   e.path, e.why);
            },
            [](const MetadataTimeout&) {
                return std::string("no peer sent the torrent's file list in time");
            },
            [](const Unknown&) { return std::string("this torrent is not in the list"); },
            [](const Engine& e) { return e.text; },
        },
        error);
}

std::string debug_form(const TorrentError& error) {
    return std::visit(
        Overloaded{
            [](const NotATorrent&) { return std::string("NotATorrent"); },
            [](const BadPieces&) { return std::string("BadPieces"); },
            [](const UnsafeName& e) {
                return fmt::format("UnsafeName {{ path: {}, why: {} }}", platform::debug_quoted(e.path),
                                   platform::debug_quoted(e.why));
            },
            [](const MetadataTimeout&) { return std::string("MetadataTimeout"); },
            [](const Unknown&) { return std::string("Unknown"); },
            [](const Engine& e) { return fmt::format("Engine({})", platform::debug_quoted(e.text)); },
        },
        error);
}

}  // namespace kzo::torrent
