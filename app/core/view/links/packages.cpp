/*
 * Sorts offered links into packages and keeps the link grabber's state. `open_link_grabber`
 * creates the state when there is none, follows a changed one-folder setting and hands the links
 * to `add_grabber_batch`. That parses each offer, skips the ones already present by `link_key`,
 * and finds or makes a package through a `PackageKey`. Links refer to their package by its index
 * in `state.packages`, and `package_map` stores the same index, so packages must keep their
 * positions. Folder and extraction defaults are worked out last, once the batch's links are in
 * place. The remaining functions turn the state into texts, visibility and totals.
 */
#include "app/core/view/links/packages.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <set>

#include "app/core/view/categories/categories.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/name_for.hpp"
#include "extract/volume_set.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/size_text.hpp"
#include "i18n/text_case.hpp"
#include "i18n/translate.hpp"
#include "ipc/form_encoding.hpp"
#include "model/download_info.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

// The seed and the value are treated differently, so the order of the parts counts: host then set
// name generally hashes unlike set name then host.
std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

std::string trimmed(std::string_view text) {
    return std::string(platform::trim_unicode_space(text));
}

std::string from_page_text(const net::Url& referer) {
    std::string path = referer.path();
    while (!path.empty() && path.back() == '/') path.pop_back();
    return platform::to_ascii_lower(referer.host()) + path;
}

std::optional<std::string> from_page_of(const std::optional<std::string>& referer) {
    if (!referer) return std::nullopt;
    auto url = net::Url::parse(*referer);
    if (!url || url->host().empty()) return std::nullopt;
    return from_page_text(*url);
}

std::string package_name_for(const PackageKey& key, std::string_view link_name) {
    if (const auto* set = std::get_if<KeyVolumeSet>(&key)) {
        // The key's own `set_name` was lowered for comparing, so the name is taken from the link
        // to keep its letter case. As a package is named once, its first link decides.
        if (auto volume = extract::volume_names(link_name)) return volume->base;
        return set->set_name;
    }
    if (const auto* page = std::get_if<KeyFromPage>(&key)) return page->text;
    if (const auto* named = std::get_if<KeyNamed>(&key)) return named->text;
    if (const auto* listing = std::get_if<KeyListing>(&key)) return listing->text;
    if (std::holds_alternative<KeyVarious>(key)) return std::string(i18n::translate("Various files"));
    return std::string(i18n::translate("Already in the list"));
}

std::size_t package_for(GrabberState& state, const PackageKey& key, std::string_view link_name) {
    // An existing package is returned untouched: its name, folder and password are not derived
    // again from the new link.
    if (auto found = state.package_map.find(key); found != state.package_map.end()) return found->second;
    GrabberPackage package;
    package.name = package_name_for(key, link_name);
    if (const auto* listing = std::get_if<KeyListing>(&key)) {
        // A listed folder is rebuilt below the general category's folder: the names "A", "..", "B"
        // lead to A/B there. The folder is then marked fixed, so `fill_package_folders` leaves it
        // alone.
        std::filesystem::path folder = grabber_category_folder(state.categories, model::CategoryKind{});
        for (const std::string& name : listing->folders) {
            // A name that is nothing once made safe adds no level (and can never climb out).
            std::string safe = engine::safe_file_name_or_empty(name);
            if (!safe.empty() && safe != "." && safe != "..") folder /= safe;
        }
        package.folder = platform::lossy_utf8(folder.native());
        package.folder_fixed = true;
    }
    package.delete_archives = state.delete_default;
    state.packages.push_back(std::move(package));
    // The index is taken after the push, so it names the package just added.
    state.package_map.emplace(key, state.packages.size() - 1);
    return state.packages.size() - 1;
}

model::CategoryKind category_of(const GrabberState& state, bool magnet, std::string_view name) {
    if (magnet) return model::CategoryKind{model::Category::Torrents, 0};
    // The callback may be unset or may find no category; both end in the default category below.
    if (state.category_for)
        if (auto kind = state.category_for(name)) return *kind;
    return model::CategoryKind{};
}

// A name given with the offer comes first, then a magnet's display name, then one derived from the
// address. An offered name that yields nothing usable falls through to the later choices.
std::string link_name(const FoundLink& offer, const net::Url& url, bool magnet) {
    if (offer.file_name)
        if (auto name = engine::name_from_path_text(*offer.file_name)) return *name;
    if (magnet) return engine::safe_file_name(magnet_display_name(url));
    return engine::safe_file_name(engine::file_name_for(url.serialize()));
}

// The order of the tests decides the grouping. A link already in the download list goes to the
// shared package for those, whatever else it carries. Folder names make a listing key, and since
// they are part of it, {"A"} and {"A", "B"} become two packages even under the same text. A
// package name of white space alone counts as none.
PackageKey key_for(const FoundLink& offer, const net::Url& url, std::string_view name, bool in_list) {
    if (in_list) return KeyInList{};
    std::optional<std::string> package;
    if (offer.package && !trimmed(*offer.package).empty()) package = trimmed(*offer.package);
    if (offer.package_folders.empty()) {
        if (package) return KeyNamed{*package};
        return link_package_key(url, name, offer.referer);
    }
    std::string text;
    if (package)
        text = *package;
    else if (auto page = from_page_of(offer.referer))
        text = *page;
    else
        text = url.host();
    return KeyListing{text, offer.package_folders};
}

void create_state(std::optional<GrabberState>& slot, const GrabberInputs& in) {
    slot.emplace();
    slot->categories = GrabberCategories{in.settings, in.default_folder};
    slot->categories_generation = in.categories_generation;
    slot->hide_pages = in.settings->grabber_hide_pages;
    slot->hide_page_images = true;
    // Starts off whatever the settings say; `open_link_grabber` compares the two right afterwards
    // and switches this on when needed.
    slot->one_folder = false;
    slot->delete_default = in.settings->extract_delete;
    slot->category_for = in.category_for;
}

void add_source(GrabberState& state, const GrabberSource& source) {
    // Sources are kept once each, in the order they first came, because `grabber_source_text`
    // joins them all into one line.
    if (source.empty() || std::ranges::find(state.sources, source) != state.sources.end()) return;
    state.sources.push_back(source);
}

std::string listing_note_text(const ListingNote& note) {
    using Kind = ListingNote::Kind;
    const auto filled = [&](std::string_view text) {
        return i18n::format_named(text, {{"folder", note.folder}, {"n", i18n::format_count(note.n)}});
    };
    // `note.folder` serves as the package name in these texts. The count goes to `plural_text`,
    // which needs it to choose between the two wordings.
    const auto package = [&](std::string_view text) {
        return i18n::format_named(text, {{"package", note.folder}});
    };
    switch (note.kind) {
        case Kind::FirstFiles:
            return filled(i18n::translate("{folder}: only its first {n} files"));
        case Kind::DriveFirstItems:
            return filled(i18n::translate(
                "{folder}: Google Drive's page lists only the first {n} items of a folder, so "
                "some may be missing; Drive's own Download gets the whole folder as a zip"));
        case Kind::UnsafeLeftOut:
            return package(i18n::plural_text(
                note.n, "{package}: {n} file left out, its name would lead out of its folder",
                "{package}: {n} files left out, their names would lead out of its folder"));
        case Kind::NotFilesLeftOut:
            return package(i18n::plural_text(
                note.n, "{package}: {n} item left out, a Google Form, shortcut or Site isn't a file",
                "{package}: {n} items left out, Google Forms, shortcuts and Sites aren't files"));
        case Kind::Gated:
            break;
    }
    return package(
        i18n::translate("{package} is gated: accept its terms on Hugging Face, then add your access token in "
                        "Options → Sites Logins (site huggingface.co, the token as its password)"));
}

}  // namespace

bool GrabberSource::empty() const {
    // Works for each alternative through its own `empty()`, so a type added to the variant must
    // have one too.
    return std::visit([](const auto& w) { return w.empty(); }, what);
}

std::string listing_notes_text(const std::vector<ListingNote>& notes) {
    std::string text;
    for (const ListingNote& note : notes) text += (text.empty() ? "" : ", ") + listing_note_text(note);
    return text;
}

std::string grabber_source_text(const GrabberState& state) {
    std::string text;
    for (const GrabberSource& source : state.sources) {
        const auto* words = std::get_if<std::string>(&source.what);
        // A source that is no string is read as a list of notes, and `std::get` would throw for a
        // third kind.
        text += (text.empty() ? "" : ", ") +
                (words ? *words : listing_notes_text(std::get<std::vector<ListingNote>>(source.what)));
    }
    return text;
}

std::size_t PackageKeyHash::operator()(const PackageKey& key) const {
    std::hash<std::string> h;
    // Starting from the variant's index sets apart keys of different types that hold the same
    // text, such as a named package and a page.
    std::size_t seed = key.index();
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, KeyVolumeSet>) {
                seed = combine(combine(seed, h(k.host)), h(k.set_name));
            } else if constexpr (std::is_same_v<K, KeyListing>) {
                // This branch has to come before the general `k.text` one: a listing key has a
                // text as well, and its folders would then stay out of the hash. Keys without any
                // text hash to their index alone.
                seed = combine(seed, h(k.text));
                for (const std::string& f : k.folders) seed = combine(seed, h(f));
            } else if constexpr (requires { k.text; }) {
                seed = combine(seed, h(k.text));
            }
        },
        key);
    return seed;
}

std::filesystem::path grabber_category_folder(const GrabberCategories& categories,
                                              const model::CategoryKind& category) {
    return category_folder(*categories.settings, category, categories.default_folder);
}

PackageKey link_package_key(const net::Url& address, std::string_view name,
                            const std::optional<std::string>& referer) {
    // The volume set is tested before the page, so parts of one archive stay together even when
    // they were found on different pages. The host is part of the key, which keeps equally named
    // sets from different servers apart.
    if (auto volume = extract::volume_names(name))
        return KeyVolumeSet{platform::to_ascii_lower(address.host()), i18n::lower_text(volume->base)};
    if (auto page = from_page_of(referer)) return KeyFromPage{*page};
    return KeyVarious{};
}

std::string magnet_display_name(const net::Url& address) {
    if (auto query = address.query()) {
        for (const ipc::FormPair& pair : ipc::form_pairs(*query)) {
            // Only the first "dn" counts. When it is blank the hash stands in:
            // "magnet:?xt=urn:btih:ABC&dn=" shows as "abc". A link without a hash shows its whole
            // address.
            if (pair.key != "dn") continue;
            if (!platform::trim_unicode_space(pair.value).empty()) return pair.value;
            break;
        }
    }
    if (auto hash = magnet_info_hash(address.serialize())) return *hash;
    return address.serialize();
}

void open_link_grabber(std::optional<GrabberState>& slot, const GrabberInputs& in,
                       const std::vector<FoundLink>& links, const GrabberSource& source) {
    std::unordered_set<std::string> listed;
    for (const model::Item& item : in.items) listed.insert(item.url);
    if (!slot) create_state(slot, in);
    GrabberState& state = *slot;
    // Runs before the batch is added, so packages from earlier batches move to the new folder rule
    // as well; the batch refills only the packages it touches.
    if (in.settings->one_folder != state.one_folder) {
        state.one_folder = in.settings->one_folder;
        fill_all_package_folders(state);
    }
    add_grabber_batch(state, listed, links, source);
}

void add_grabber_batch(GrabberState& state, const std::unordered_set<std::string>& listed,
                       const std::vector<FoundLink>& links, const GrabberSource& source) {
    // A batch with page images turns their hiding on again, even if it had been switched off for
    // earlier ones.
    if (std::ranges::any_of(links, &FoundLink::page_image)) state.hide_page_images = true;

    std::unordered_set<std::string> keys;
    std::unordered_map<std::string, std::size_t> images;
    // Links from earlier batches are entered first, so a repeated offer is recognised across
    // batches. `images` maps a key to a position in `state.links`, which holds because this
    // function only appends.
    for (std::size_t i = 0; i < state.links.size(); ++i) {
        std::string key = link_key(state.links[i].address);
        if (state.links[i].offer.page_image) images.emplace(key, i);
        keys.insert(std::move(key));
    }
    std::set<std::size_t> touched;
    for (const FoundLink& offer : links) {
        auto url = net::Url::parse(offer.address);
        if (!url) continue;
        std::string key = link_key(*url);
        if (!keys.insert(key).second) {
            // A page image that is offered again as an ordinary link stops counting as a page
            // image, so it is no longer hidden. The other way round nothing changes.
            if (auto image = images.find(key); image != images.end() && !offer.page_image)
                state.links[image->second].offer.page_image = false;
            continue;
        }
        if (offer.page_image) images.emplace(key, state.links.size());
        GrabberLink link;
        link.magnet = url->scheme() == "magnet";
        link.name = link_name(offer, *url, link.magnet);
        link.in_list = listed.contains(url->serialize());
        std::size_t package = package_for(state, key_for(offer, *url, link.name, link.in_list), link.name);
        // The first non-empty password offered for a package stays; later ones do not replace it.
        if (offer.password && !offer.password->empty() && state.packages[package].password.empty())
            state.packages[package].password = *offer.password;
        link.web_page = is_folder_link(*url);
        link.offer = offer;
        link.size = offer.size;
        // The address is moved out here, so every use of `url` has to stand above this line.
        link.address = std::move(*url);
        // A known size or a folder link counts as online without a check; the others start
        // unchecked.
        link.check = (offer.size || link.web_page) ? LinkCheck{LinkOnline{}} : LinkCheck{LinkUnchecked{}};
        link.category = category_of(state, link.magnet, link.name);
        link.package_index = package;
        link.ticked = !offer.unticked && !link.web_page && !link.in_list;
        state.links.push_back(std::move(link));
        touched.insert(package);
    }
    fill_package_folders(state, std::vector<std::size_t>(touched.begin(), touched.end()));
    // Recorded even when every link of the batch was a duplicate.
    add_source(state, source);
}

void fill_package_folders(GrabberState& state, const std::vector<std::size_t>& packages) {
    struct Facts {
        bool listed = false;
        std::optional<model::CategoryKind> category;
        bool same = true;
        bool archive = false;
    };
    std::vector<Facts> facts(state.packages.size());
    for (std::size_t p : packages)
        if (p < facts.size()) facts[p].listed = true;
    // Goes through all links, not just the new ones, because a package may hold links from earlier
    // batches that have a say in its folder.
    for (const GrabberLink& link : state.links) {
        if (link.package_index >= facts.size() || !facts[link.package_index].listed) continue;
        Facts& f = facts[link.package_index];
        if (!f.category)
            f.category = link.category;
        else if (!(*f.category == link.category))
            f.same = false;
        if (!link.magnet && has_archive_extension(link.name)) f.archive = true;
    }
    for (std::size_t p = 0; p < facts.size(); ++p) {
        if (!facts[p].listed) continue;
        GrabberPackage& package = state.packages[p];
        // Stays empty when the package mixes categories and `one_folder` is off, as no single
        // category folder fits then. With `one_folder` on, or for a package without links, the
        // general folder is used.
        std::string candidate;
        if (state.one_folder || facts[p].same) {
            model::CategoryKind kind =
                (state.one_folder || !facts[p].category) ? model::CategoryKind{} : *facts[p].category;
            candidate = platform::lossy_utf8(grabber_category_folder(state.categories, kind).native());
        }
        // A fixed folder and a chosen extract setting survive each refill; only the defaults
        // follow the links.
        if (!package.folder_fixed) package.folder = candidate;
        if (!package.extract_chosen) package.extract = facts[p].archive;
    }
}

void fill_all_package_folders(GrabberState& state) {
    std::vector<std::size_t> all(state.packages.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    fill_package_folders(state, all);
}

bool is_hidden_link(const GrabberLink& link, bool hide_pages, bool hide_page_images) {
    if (hide_pages) {
        if (link.web_page) return true;
        // Only what follows the last dot counts: "Index.HTML" is hidden, "index.php.zip" is not. A
        // name without a dot is never taken for a page here.
        std::size_t dot = link.name.rfind('.');
        if (dot != std::string::npos) {
            std::string ext = platform::to_ascii_lower(std::string_view(link.name).substr(dot + 1));
            for (std::string_view page :
                 {"htm", "html", "shtml", "xhtml", "php", "asp", "aspx", "jsp", "cgi"})
                if (ext == page) return true;
        }
    }
    return hide_page_images && link.offer.page_image;
}

std::vector<PackageTotals> package_totals(const GrabberState& state) {
    // Sizes start as a known 0, and one shown link of unknown size makes the total unknown for
    // good: 5, unknown, 7 gives none, not 12. Hidden links count nowhere, not even when ticked.
    std::vector<PackageTotals> totals(state.packages.size(), PackageTotals{std::uint64_t{0}, 0, 0});
    for (const GrabberLink& link : state.links) {
        if (link.package_index >= totals.size()) continue;
        if (is_hidden_link(link, state.hide_pages, state.hide_page_images)) continue;
        PackageTotals& t = totals[link.package_index];
        ++t.shown;
        if (link.ticked) ++t.ticked;
        if (link.size && t.size) {
            // Compares with the room left before adding, so a sum too large for 64 bits stops at
            // the maximum instead of wrapping to a small number.
            std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - *t.size;
            t.size = *link.size > room ? std::numeric_limits<std::uint64_t>::max() : *t.size + *link.size;
        } else {
            t.size.reset();
        }
    }
    return totals;
}

std::string link_display_name(const GrabberLink& link) {
    std::string out;
    // Puts the subfolders in front: "a" and "b" with the name "c.txt" give "a/b/c.txt".
    for (const std::string& folder : link.offer.subfolders) out += folder + "/";
    return out + link.name;
}

}  // namespace kzo::app
