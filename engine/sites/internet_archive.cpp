/*
 * Leads an item's "details" address to one of its files. When the address names a file, rewrite
 * goes straight to the download address; when it has just the item id, rewrite asks for the
 * metadata, and inspect picks a file from that JSON and steps to its download address. is_metadata
 * links the two halves: it decides both whether the body is wanted and how the answer is read.
 */
#include "engine/sites/internet_archive.hpp"

#include <cstdlib>

#include "engine/sites/site_base.hpp"

#include "platform/text/text.hpp"

namespace kzo::engine::sites {

namespace {

// Segments of the path below the base, percent-decoded.
std::vector<std::string> decoded_segments(std::string_view below) {
    // The path is split before decoding, so an encoded slash stays inside its segment: "a%2Fb/c"
    // gives "a/b" and "c". Decoding here also keeps encoded_path from encoding the same text
    // twice.
    std::vector<std::string> out;
    for (auto piece : path_segments(below)) out.push_back(platform::percent_decoded(piece));
    return out;
}

// "from" skips leading pieces: {"details", "x", "a.mp3"} from 1 gives "x/a.mp3".
std::string encoded_path(const std::vector<std::string>& pieces, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < pieces.size(); ++i) {
        if (!out.empty()) out += '/';
        out += encode_segment(pieces[i]);
    }
    return out;
}

// Dot segments would make the built address name a different path. rewrite tests decoded pieces,
// so "%2e%2e" is caught as well.
bool usable_piece(std::string_view piece) {
    return !piece.empty() && piece != "." && piece != "..";
}

class InternetArchive final : public SiteHandler {
  public:
    explicit InternetArchive(const SiteAddresses& addresses) : base_(site_base(addresses.archive)) {}

    bool claims(const net::Url& url) const override { return base_ && on_site(url, *base_, true); }

    void rewrite(const net::Url& url, SiteRequest& request) const override {
        // claims takes sub-domains too, but only addresses on the base host itself are rewritten;
        // the others are requested as given.
        if (!base_ || request.body || !on_site(url, *base_, false)) return;
        const auto below = path_below(url, *base_);
        if (!below) return;
        const auto pieces = decoded_segments(*below);
        if (pieces.size() < 2 || pieces[0] != "details") return;
        for (const auto& piece : pieces) {
            if (!usable_piece(piece)) return;
        }
        if (pieces.size() == 2) {
            request.address = on_base(*base_, "metadata/" + encode_segment(pieces[1]));
        } else {
            request.address = on_base(*base_, "download/" + encoded_path(pieces, 1));
        }
    }

    bool wants_body(const net::Url& url, const net::HeaderPairs&) const override {
        return is_metadata(url).has_value();
    }

    SiteStep inspect(const SiteAnswer& answer) const override {
        if (const auto id = is_metadata(answer.url)) return from_metadata(*id, answer.body_prefix);
        return SiteFile{};
    }

  private:
    // Returns the decoded item id only for exactly "metadata/{id}"; a longer path below "metadata"
    // is not treated as an item's file list.
    std::optional<std::string> is_metadata(const net::Url& url) const {
        if (!base_ || !on_site(url, *base_, false)) return std::nullopt;
        const auto below = path_below(url, *base_);
        if (!below) return std::nullopt;
        const auto pieces = decoded_segments(*below);
        if (pieces.size() != 2 || pieces[0] != "metadata") return std::nullopt;
        return pieces[1];
    }

    // The item's one original file, or its largest original when it has several.
    SiteStep from_metadata(const std::string& id, std::string_view body) const {
        const auto json = read_json_object(body);
        // An item that does not exist comes back as an empty object.
        if (!json) return net::fail::Status{502};
        const json::Value* files = json->find("files");
        if (!files || !files->if_array()) return net::fail::Status{404};
        const json::Value* best = nullptr;
        // Starting below zero lets a file with size 0 or no size still be chosen. The strict
        // comparison below keeps the earlier of two equal sizes: 0, 700, 700 picks the second
        // file.
        double best_size = -1;
        for (const auto& file : *files->if_array()) {
            if (!file.is_object()) continue;
            const auto name = json_text(file, "name");
            // An entry that does not state its source counts as an original.
            if (!name || json_text(file, "source").value_or("original") != "original") continue;
            double size = 0;
            if (const json::Value* s = file.find("size")) {
                // The size is accepted as text or as a number; text that does not start with a
                // number reads as 0.
                if (const auto* text = s->if_string())
                    size = std::strtod(text->c_str(), nullptr);
                else
                    size = s->as_f64().value_or(0);
            }
            if (size > best_size) {
                best = &file;
                best_size = size;
            }
        }
        if (!best) return net::fail::Status{404};
        std::vector<std::string> pieces{id};
        // best is only set for an entry that has a name, so the value is present here.
        const std::string name = *json_text(*best, "name");
        // A name may hold folders, as in "disc1/a.flac". Its segments are added one by one so the
        // slashes stay separators while the rest is encoded.
        for (auto piece : path_segments(name)) {
            if (!usable_piece(piece)) return net::fail::Status{404};
            pieces.emplace_back(piece);
        }
        return next_get(on_base(*base_, "download/" + encoded_path(pieces, 0)));
    }

    std::optional<SiteBase> base_;
};

}  // namespace

std::shared_ptr<const SiteHandler> internet_archive_handler(const SiteAddresses& addresses) {
    return std::make_shared<InternetArchive>(addresses);
}

}  // namespace kzo::engine::sites
