#pragma once
// Download links in free text: the blocks of an .ef2 export, or the web, FTP and magnet links standing among
// other words, in order of first appearance and without duplicates; and the small link operations the
// grabber shares (wrapped FlashGet, Thunder and qqdl links, link identity, archive names, folder links).
// Pure functions: no settings, no network, no state.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/view/jobs/archive_records.hpp"  // has_archive_extension
#include "engine/net/addresses/url.hpp"
#include "model/item.hpp"

namespace kzo::app {

// One offered link: what every producer hands to the link grabber.
struct FoundLink {
    std::optional<std::uint64_t> size;
    std::string address;
    std::vector<std::string> package_folders;  // a listed folder's own folder names
    std::vector<std::string> subfolders;       // the file's place inside its package
    std::optional<std::string> file_name;
    std::optional<std::string> referer;
    std::optional<std::string> cookie;
    std::optional<std::string> user_agent;
    std::optional<std::string> package;
    std::optional<std::string> password;
    std::optional<model::Hash> checksum;
    bool private_window = false;
    bool no_lookup = false;  // never looked up before the user adds it
    // Handed over by a web page: its download may connect to no address of this computer or its network.
    bool outside_only = false;
    bool unticked = false;
    bool page_image = false;
    bool operator==(const FoundLink&) const = default;
};

struct NotSpecial {
    bool operator==(const NotSpecial&) const = default;
};
struct DecodedLink {
    std::string address;
    bool operator==(const DecodedLink&) const = default;
};
struct BrokenLink {
    bool operator==(const BrokenLink&) const = default;
};
using SpecialLink = std::variant<NotSpecial, DecodedLink, BrokenLink>;

// The links `links_in_text` found, in order. A free text's links set only their address, so those are kept
// end to end in one buffer: a pasted text of millions of links costs little more than the links' own bytes.
// Each link comes out as a full FoundLink.
class FoundLinks {
  public:
    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FoundLink;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = FoundLink;
        iterator() = default;
        FoundLink operator*() const { return (*list_)[index_]; }
        iterator& operator++() {
            ++index_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++index_;
            return old;
        }
        bool operator==(const iterator&) const = default;

      private:
        friend class FoundLinks;
        iterator(const FoundLinks* list, std::size_t index) : list_(list), index_(index) {}
        const FoundLinks* list_ = nullptr;
        std::size_t index_ = 0;
    };

    std::size_t size() const { return records_.empty() ? ends_.size() : records_.size(); }
    bool empty() const { return size() == 0; }
    FoundLink operator[](std::size_t index) const;
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }
    std::vector<FoundLink> to_vector() const { return {begin(), end()}; }
    std::string_view address(std::size_t index) const;

    // Either whole records (the .ef2 blocks) or bare addresses, never both.
    void add(FoundLink link) { records_.push_back(std::move(link)); }
    void add_address(std::string_view address) {
        addresses_ += address;
        ends_.push_back(addresses_.size());
    }

  private:
    std::vector<FoundLink> records_;
    std::string addresses_;
    std::vector<std::size_t> ends_;
};

// The text may be many megabytes: one pass, linear in its length, no copy of it.
FoundLinks links_in_text(std::string_view text);
SpecialLink decode_special_link(std::string_view text);
// What a user typed or pasted, as an address: trimmed, a wrapped link unwrapped, and a text without a
// scheme whose first part holds a dot (a host) read as https. None when it is no address; whether its
// scheme is one the program fetches is the caller's check.
std::optional<net::Url> normalise_entered_link(std::string_view text);
// The info hash, lower case, of a magnet link with "xt=urn:btih:" or "xt=urn:btmh:".
std::optional<std::string> magnet_info_hash(std::string_view text);
// The address that tells two links apart: a magnet's hash, else the address without its fragment.
std::string link_key(const net::Url& address);
// An FTP folder (path ending with "/") or a source whose files the listing knows how to list.
bool is_folder_link(const net::Url& address);

// Base64 of the standard alphabet with or without "=" padding; trailing bits may be set. None for any
// other character.
std::optional<std::string> decode_base64_lenient(std::string_view text);

}  // namespace kzo::app
