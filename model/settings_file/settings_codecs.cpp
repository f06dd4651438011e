/*
 * Converts the settings values that need more than a plain record or enumeration read: variants
 * that may carry data, a record seeded from the locale, and strings or lists that hold secrets. A
 * read gives back a finished value or the first error it meets, and hands its ReadOptions on
 * unchanged to nested reads, so one call keeps one set of refusals throughout. Variants pass
 * through variant_tag and then through a name table whose index is also the enum's numeric value;
 * writing goes back through the same table. Lists with secrets are read whole and resolved in a
 * second pass, while writing seals through SecretCodec.
 */
#include "model/settings_file/settings_codecs.hpp"

#include "model/regional.hpp"
#include "model/secrets.hpp"
#include "platform/text/text.hpp"

namespace kzo::model::codec {

namespace {

// The position in this table is the numeric value of Category: "Documents" is found at index 2 and
// cast to the enumerator with value 2, and write indexes by the enumerator. A change of order here
// or in the enum alone would make stored names read as other categories.
constexpr std::array<std::string_view, 8> kCategoryNames = {"General",  "Compressed", "Documents", "Music",
                                                            "Programs", "Video",      "Torrents",  "Custom"};
// Paired by position with ViewFilter::Kind in the same way, so "Queue" must stay at the index that
// equals Kind::Queue.
constexpr std::array<std::string_view, 5> kViewNames = {"All", "Cat", "Unfinished", "Finished", "Queue"};

// Written in the old days as the built-in User-Agent; reading it as empty lets the default apply.
constexpr std::string_view kLegacyUserAgent = "Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko";

// Refusal for a variant that needs data but came without any, such as a bare "Custom". The error
// is placed at the whole value, as there is no data to point to.
json::Error newtype_expected(const json::Value& v) {
    return json::Error::because(
        {.kind = json::ErrorKind::InvalidType, .found = "unit variant", .expected = "newtype variant"},
        json::error_position(v));
}

// The variant name of a bare string or a one-member object, with the refusals of each reading mode.
std::expected<json::VariantTag, json::Error> variant_tag(const json::Value& v,
                                                         const json::ReadOptions& options) {
    auto tag = json::read_variant_tag(v);
    // In value mode the error of read_variant_tag passes through as it is. In text mode it is
    // replaced: a failing number or list is refused at the value itself, an object with two or
    // more members at its second key, where the surplus begins.
    if (!tag && text_mode(options)) {
        const json::Members* members = v.if_object();
        if (members && members->size() > 1)
            return std::unexpected(
                json::Error::because({.kind = json::ErrorKind::ExpectedValue}, (*members)[1].key_at()));
        return std::unexpected(expected_value(v));
    }
    return tag;
}

// Exact match, upper and lower case told apart; an unlisted name gives nullopt, which callers turn
// into an unknown-variant error.
std::optional<std::size_t> index_of(std::span<const std::string_view> names, std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    return std::nullopt;
}

}  // namespace

json::Error expected_value(const json::Value& v) {
    return json::Error::because({.kind = json::ErrorKind::ExpectedValue}, json::error_position(v));
}

// Accepts "Music" or {"Music": null} for a built-in category, which comes back with id 0, and
// {"Custom": 7} for one with an id, which becomes CategoryKind::custom(7).
std::expected<CategoryKind, json::Error> CategoryKindCodec::read(const json::Value& v,
                                                                 const json::ReadOptions& options) {
    auto tag = variant_tag(v, options);
    if (!tag) return std::unexpected(std::move(tag.error()));
    auto index = index_of(kCategoryNames, tag->name);
    if (!index) return std::unexpected(json::unknown_variant(tag->name, kCategoryNames, tag->name_at));
    auto kind = static_cast<Category>(*index);
    if (kind == Category::Custom) {
        // Must come before the data is dereferenced for the id; a bare "Custom" has none.
        if (!tag->data) return std::unexpected(newtype_expected(v));
        auto id = json::Codec<std::uint32_t>::read(*tag->data, options);
        if (!id) return std::unexpected(std::move(id.error()));
        return CategoryKind::custom(*id);
    }
    // Null counts as no data, so {"Video": null} reads like "Video", while {"Video": 3} is
    // refused.
    if (tag->data && !tag->data->is_null()) return std::unexpected(json::invalid_type(*tag->data, "unit"));
    return CategoryKind{kind, 0};
}

// The kind indexes the table unchecked, so it must be one of the listed categories. An id is
// written for Custom alone; whatever a built-in category holds there is lost and reads back as 0.
void CategoryKindCodec::write(const CategoryKind& c, json::Writer& w) {
    auto name = kCategoryNames[static_cast<std::size_t>(c.kind)];
    if (c.kind != Category::Custom) return w.string_value(name);
    w.begin_object();
    w.key(name);
    w.unsigned_value(c.id);
    w.end_object();
}

std::expected<ViewFilter, json::Error> ViewFilterCodec::read(const json::Value& v,
                                                             const json::ReadOptions& options) {
    auto tag = variant_tag(v, options);
    if (!tag) return std::unexpected(std::move(tag.error()));
    auto index = index_of(kViewNames, tag->name);
    if (!index) return std::unexpected(json::unknown_variant(tag->name, kViewNames, tag->name_at));
    ViewFilter out;
    out.kind = static_cast<ViewFilter::Kind>(*index);
    // All is settled before data is demanded, which leaves its case in the switch below with
    // nothing to do.
    if (out.kind == ViewFilter::Kind::All) {
        if (tag->data && !tag->data->is_null())
            return std::unexpected(json::invalid_type(*tag->data, "unit"));
        return out;
    }
    // From here on the data must be present even where it may be null: a bare "Finished" is
    // refused, {"Finished": null} is read.
    if (!tag->data) return std::unexpected(newtype_expected(v));
    const json::Value& data = *tag->data;
    switch (out.kind) {
        // Null has no special meaning for Cat; it goes to CategoryKindCodec like any other value.
        case ViewFilter::Kind::Cat: {
            auto c = CategoryKindCodec::read(data, options);
            if (!c) return std::unexpected(std::move(c.error()));
            out.category = *c;
            break;
        }
        case ViewFilter::Kind::Unfinished:
        case ViewFilter::Kind::Finished: {
            // Null stands for no category, the form that write gives to a filter without one.
            if (data.is_null()) break;
            auto c = CategoryKindCodec::read(data, options);
            if (!c) return std::unexpected(std::move(c.error()));
            out.category = *c;
            break;
        }
        case ViewFilter::Kind::Queue:
            if (auto u = data.if_u64()) {
                out.queue = *u;
                break;
            }
            // Tells a number out of range from a value of the wrong kind: -1 is an integer but not
            // unsigned and gets invalid_value, a string gets invalid_type.
            if (data.if_i64()) return std::unexpected(json::invalid_value(data, "usize"));
            return std::unexpected(json::invalid_type(data, "usize"));
        case ViewFilter::Kind::All:
            break;
    }
    return out;
}

// A Cat filter must hold its category, because an empty one would be written as null, which read
// accepts for Unfinished and Finished but not as a missing category for Cat.
void ViewFilterCodec::write(const ViewFilter& f, json::Writer& w) {
    auto name = kViewNames[static_cast<std::size_t>(f.kind)];
    if (f.kind == ViewFilter::Kind::All) return w.string_value(name);
    w.begin_object();
    w.key(name);
    if (f.kind == ViewFilter::Kind::Queue)
        w.unsigned_value(f.queue);
    else if (f.category)
        CategoryKindCodec::write(*f.category, w);
    else
        w.null_value();
    w.end_object();
}

std::expected<Regional, json::Error> RegionalCodec::read(const json::Value& v,
                                                         const json::ReadOptions& options) {
    // The kind is checked before the locale is asked, so a wrong value fails without that lookup.
    if (!v.is_object() && !v.is_array()) return std::unexpected(json::invalid_type(v, "struct Regional"));
    Regional start = regional_from_locale();
    // Reset so that a value without `custom` reads as false whatever the locale lookup returned; a
    // value that has the member overwrites it.
    start.custom = false;
    return read_record_into<Regional>(v, options, start);
}

void RegionalCodec::write(const Regional& r, json::Writer& w) {
    json::Codec<Regional>::write(r, w);
}

std::expected<std::string, json::Error> UserAgentCodec::read(const json::Value& v,
                                                             const json::ReadOptions& options) {
    auto s = json::Codec<std::string>::read(v, options);
    if (!s) return s;
    // Surrounding space is ignored for the comparison only; any other string is returned with its
    // space as read.
    if (platform::trim_unicode_space(*s) == kLegacyUserAgent) return std::string();
    return s;
}

std::expected<std::string, json::Error> SecretCodec::read(const json::Value& v,
                                                          const json::ReadOptions& options) {
    auto s = json::Codec<std::string>::read(v, options);
    if (!s) return s;
    // Resolves at once, so a list or record around this string may still fail after the lookup has
    // been made. DeferredSecretCodec is for the places where that must not happen.
    return resolve_sign_in_secret(*s);
}

void SecretCodec::write(const std::string& s, json::Writer& w) {
    if (stored_secrets_mode()) return w.string_value(s);
    w.string_value(seal_secret(s));
}

std::expected<CustomCategory, json::Error> CustomCategoryCodec::read(const json::Value& v,
                                                                     const json::ReadOptions& options) {
    // The record table leaves `folder` optional, because an object may omit it. The list form is
    // held to all four here, before the record read: three elements are refused with length 3,
    // longer lists go on.
    if (const json::Elements* items = v.if_array(); items && items->size() < 4)
        return std::unexpected(
            json::invalid_length(items->size(), "struct CustomCategory with 4 elements", v.end_at()));
    return json::Codec<CustomCategory>::read(v, options);
}

void CustomCategoryCodec::write(const CustomCategory& c, json::Writer& w) {
    json::Codec<CustomCategory>::write(c, w);
}

std::expected<std::vector<SiteLogin>, json::Error> SiteLoginsCodec::read(const json::Value& v,
                                                                         const json::ReadOptions& options) {
    using Triple = std::tuple<std::string, std::string, std::string>;
    auto triples = json::Codec<std::vector<Triple>>::read(v, options);
    if (!triples) return std::unexpected(std::move(triples.error()));
    std::vector<SiteLogin> out;
    out.reserve(triples->size());
    for (auto& [site, user, password] : *triples)
        out.push_back(SiteLogin{std::move(site), std::move(user), std::move(password)});
    // Only a list that read whole reaches the credential store.
    for (SiteLogin& login : out) login.password = resolve_sign_in_secret(login.password);
    return out;
}

// Gives the triples that read takes, in the order site, user, password. The password goes through
// SecretCodec, so it follows the same choice between sealed and held form.
void SiteLoginsCodec::write(const std::vector<SiteLogin>& logins, json::Writer& w) {
    w.begin_array();
    for (const SiteLogin& login : logins) {
        w.begin_array();
        w.string_value(login.site);
        w.string_value(login.user);
        SecretCodec::write(login.password, w);
        w.end_array();
    }
    w.end_array();
}

std::expected<std::vector<SiteRule>, json::Error> SiteRulesCodec::read(const json::Value& v,
                                                                       const json::ReadOptions& options) {
    auto rules = json::Codec<std::vector<SiteRule>>::read(v, options);
    if (!rules) return rules;
    // The record read left proxy_pass in its stored form. This pass comes after the error check,
    // so one bad rule means that no rule of the list is resolved.
    for (SiteRule& rule : *rules) rule.proxy_pass = resolve_sign_in_secret(rule.proxy_pass);
    return rules;
}

void SiteRulesCodec::write(const std::vector<SiteRule>& rules, json::Writer& w) {
    json::Codec<std::vector<SiteRule>>::write(rules, w);
}

}  // namespace kzo::model::codec
