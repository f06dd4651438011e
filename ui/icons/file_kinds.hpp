#pragma once
// What a file-type icon is asked for, and the kind of file an extension names as a freedesktop icon name
// ("video-x-generic", "x-office-spreadsheet"), by a fixed table of 184 lower-case extensions.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::ui {

struct FileIconKey {
    enum class Kind : std::uint8_t { Folder, FolderOpen, File };
    Kind kind = Kind::File;
    std::optional<std::string> extension;  // File only; as the requester gives it

    static FileIconKey folder() { return {Kind::Folder, {}}; }
    static FileIconKey folder_open() { return {Kind::FolderOpen, {}}; }
    static FileIconKey file(std::optional<std::string> ext) { return {Kind::File, std::move(ext)}; }
    friend bool operator==(const FileIconKey&, const FileIconKey&) = default;
    friend auto operator<=>(const FileIconKey&, const FileIconKey&) = default;
};

// Compared exactly: an upper-case extension names no kind. Allocates nothing.
std::string_view freedesktop_icon_name(const FileIconKey& key);

}  // namespace kzo::ui
