/*
 * Supplies the compile-time pieces that map settings to JSON: name tables for enumerations, codec
 * templates that wrap other codecs, and record tables that tie member names to struct fields. A
 * codec is a type with a static read, returning a value or an error, and a static write into a
 * json::Writer. Optional, List and Fixed take such a type as a parameter, so shapes nest, as in an
 * optional array of four integers for the window. Reads stop at the first error. The record tables
 * stand last because they name the codecs above them, and a specialisation has to be declared
 * before the first use that would instantiate it.
 */
#pragma once
// How the settings' sub-records, enumerations and special members are read and written. One codec per
// shape, used by both the text reader (ReadOptions with trailing-characters errors, positions from the
// parsed text) and the value reader (invalid-length errors, no positions), so the two cannot drift apart.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/codec.hpp"
#include "json/enumeration.hpp"
#include "json/record.hpp"
#include "model/settings.hpp"

namespace kzo::json {

// The strings are the stored spelling: changing one leaves existing values without a match, while
// the enumerator beside it can be renamed freely.
template <>
struct Enumeration<model::RendererKind> {
    static constexpr std::string_view name = "RendererKind";
    static constexpr auto variants = std::to_array<Variant<model::RendererKind>>({
        {"opengl", model::RendererKind::OpenGl},
        {"direct3d", model::RendererKind::Direct3d},
        {"vulkan", model::RendererKind::Vulkan},
        {"metal", model::RendererKind::Metal},
    });
};

// Read through OptionalWindowSystemCodec, so a stored null is also accepted and means none.
template <>
struct Enumeration<model::WindowSystem> {
    static constexpr std::string_view name = "WindowSystem";
    static constexpr auto variants = std::to_array<Variant<model::WindowSystem>>({
        {"x11", model::WindowSystem::X11},
        {"wayland", model::WindowSystem::Wayland},
    });
};

// The settings table reads this through Enum without Optional around it, so null is no valid proxy
// kind.
template <>
struct Enumeration<model::ProxyKind> {
    static constexpr std::string_view name = "ProxyKind";
    static constexpr auto variants = std::to_array<Variant<model::ProxyKind>>({
        {"http", model::ProxyKind::Http},
        {"https", model::ProxyKind::Https},
        {"socks5", model::ProxyKind::Socks5},
        {"socks4", model::ProxyKind::Socks4},
    });
};

// Used for `order` in Regional. When that member is left out, RegionalCodec supplies the order
// from the locale and this table is not consulted.
template <>
struct Enumeration<model::DateOrder> {
    static constexpr std::string_view name = "DateOrder";
    static constexpr auto variants = std::to_array<Variant<model::DateOrder>>({
        {"dmy", model::DateOrder::Dmy},
        {"mdy", model::DateOrder::Mdy},
        {"ymd", model::DateOrder::Ymd},
    });
};

// These names keep the capitals of the enumerators, unlike the lower-case tables around them. A
// new entry's spelling becomes its stored form, so it has to be chosen with care.
template <>
struct Enumeration<model::DebridService> {
    static constexpr std::string_view name = "DebridService";
    static constexpr auto variants = std::to_array<Variant<model::DebridService>>({
        {"RealDebrid", model::DebridService::RealDebrid},
        {"AllDebrid", model::DebridService::AllDebrid},
        {"Premiumize", model::DebridService::Premiumize},
        {"TorBox", model::DebridService::TorBox},
        {"MegaDebrid", model::DebridService::MegaDebrid},
    });
};

// Names of several words are joined by underscores. "other" is an ordinary entry with its own
// stored name; nothing in the table marks it as the fallback for unlisted names.
template <>
struct Enumeration<model::CertProblem> {
    static constexpr std::string_view name = "CertProblem";
    static constexpr auto variants = std::to_array<Variant<model::CertProblem>>({
        {"expired", model::CertProblem::Expired},
        {"not_yet_valid", model::CertProblem::NotYetValid},
        {"untrusted", model::CertProblem::Untrusted},
        {"wrong_name", model::CertProblem::WrongName},
        {"revoked", model::CertProblem::Revoked},
        {"not_for_websites", model::CertProblem::NotForWebsites},
        {"other", model::CertProblem::Other},
    });
};

}  // namespace kzo::json

namespace kzo::model::codec {

// Text reads are told apart by their extra-elements rule: a reader of text stops after the last field
// and reports what follows as trailing characters.
inline bool text_mode(const json::ReadOptions& options) {
    // Any rule other than TrailingCharacters counts as a value read, so a further ExtraElements
    // rule would get the value reader's refusals unless it is handled here.
    return options.extra_elements == json::ExtraElements::TrailingCharacters;
}

// A reader of text that meets a value of the wrong kind where a variant name is due has no value to name.
json::Error expected_value(const json::Value& v);

// An enumeration without data, with the text reader's refusal for values that are no variant at all.
template <class E>
struct Enum {
    static std::expected<E, json::Error> read(const json::Value& v, const json::ReadOptions& options) {
        auto r = json::Codec<E>::read(v, options);
        if (!r && text_mode(options)) {
            const json::Members* members = v.if_object();
            // A string or a one-member object has the form of a variant, so its own error, such as
            // an unknown name, is kept. In text mode 5, null, [] or {"a": 1, "b": 2} get the
            // general refusal instead. The object with two members is refused at the value itself
            // here, while variant_tag in the source file points to the second key.
            if (!v.is_string() && !(members && members->size() == 1))
                return std::unexpected(expected_value(v));
        }
        return r;
    }
    static void write(E value, json::Writer& w) { json::Codec<E>::write(value, w); }
};

// Null is none; anything else goes to the inner codec.
template <class C, class T>
struct Optional {
    static std::expected<std::optional<T>, json::Error> read(const json::Value& v,
                                                             const json::ReadOptions& options) {
        // Null is caught before the inner codec sees it, so a codec that gives null a meaning of
        // its own cannot do so inside Optional.
        if (v.is_null()) return std::optional<T>();
        auto r = C::read(v, options);
        if (!r) return std::unexpected(std::move(r.error()));
        // T is constructed from whatever C returns, so the two types may differ as long as one
        // converts to the other: in WindowCodec an array of four integers becomes a WindowRect.
        return std::optional<T>(std::move(*r));
    }
    static void write(const std::optional<T>& o, json::Writer& w) {
        if (o)
            C::write(*o, w);
        else
            w.null_value();
    }
};

// A list of any length: "a sequence".
template <class C, class T>
struct List {
    static std::expected<std::vector<T>, json::Error> read(const json::Value& v,
                                                           const json::ReadOptions& options) {
        const json::Elements* items = v.if_array();
        if (!items) return std::unexpected(json::invalid_type(v, "a sequence"));
        std::vector<T> out;
        out.reserve(items->size());
        // The first bad element ends the read and the elements gathered so far are dropped. What
        // their codecs did beyond returning a value, such as looking up a secret, has already
        // happened by then.
        for (const json::Value& item : *items) {
            auto r = C::read(item, options);
            if (!r) return std::unexpected(std::move(r.error()));
            out.push_back(std::move(*r));
        }
        return out;
    }
    // An empty vector is written as [], never as null, since read refuses anything that is not an
    // array.
    static void write(const std::vector<T>& items, json::Writer& w) {
        w.begin_array();
        for (const T& item : items) C::write(item, w);
        w.end_array();
    }
};

// Exactly N elements: "an array of length N".
template <class C, class T, std::size_t N>
struct Fixed {
    // Built from N for both the wrong-kind and the wrong-length error: N = 4 gives "an array of
    // length 4".
    static std::string expected() { return "an array of length " + std::to_string(N); }
    static std::expected<std::array<T, N>, json::Error> read(const json::Value& v,
                                                             const json::ReadOptions& options) {
        const json::Elements* items = v.if_array();
        if (!items) return std::unexpected(json::invalid_type(v, expected()));
        // Guards the indexing below, so a list that is too short fails before any element is read.
        // With N = 4, three elements are refused for their number even if the first one is also
        // bad.
        if (items->size() < N)
            return std::unexpected(json::invalid_length(items->size(), expected(), v.end_at()));
        // The array exists before its elements are read, so T must be default-constructible and
        // assignable.
        std::array<T, N> out{};
        for (std::size_t i = 0; i < N; ++i) {
            auto r = C::read((*items)[i], options);
            if (!r) return std::unexpected(std::move(r.error()));
            out[i] = std::move(*r);
        }
        // Surplus elements are looked at last: a list of five with a bad second element reports
        // that element, and one whose first four are good reports the surplus. The options decide
        // which error that is.
        if (items->size() > N) return std::unexpected(json::extra_elements(v, N, options));
        return out;
    }
    static void write(const std::array<T, N>& items, json::Writer& w) {
        w.begin_array();
        for (const T& item : items) C::write(item, w);
        w.end_array();
    }
};

// A described record read into `start` instead of a default-constructed one: members the value leaves
// out keep what `start` holds.
template <json::Described T>
std::expected<T, json::Error> read_record_into(const json::Value& v, const json::ReadOptions& options,
                                               T start) {
    const auto& fields = json::Record<T>::fields;
    if (const json::Members* members = v.if_object()) {
        // One flag per field, all false at the start. The same object goes to read_member for each
        // member and then to find_missing, so it has to live across the whole loop.
        json::detail::Seen seen(json::field_count<T>(), false);
        // Members are applied in the order the value holds them. `start` is this function's own
        // copy, so an error halfway drops the partly filled record and leaves the caller's
        // untouched.
        for (const json::Member& m : *members)
            if (auto r = json::detail::read_member(start, m, seen, 0, options); !r)
                return std::unexpected(std::move(r.error()));
        // A missing required field can be known only once all members have been seen; the error is
        // placed at the end of the value.
        if (auto e = json::detail::find_missing<T>(seen, 0, v.end_at()))
            return std::unexpected(std::move(*e));
        return start;
    }
    const json::Elements* items = v.if_array();
    if (!items) return std::unexpected(json::invalid_type(v, "struct " + std::string(json::Record<T>::name)));
    std::size_t i = 0;
    // In the array form the position decides the field. For Regional, [true, "dmy"] sets `custom`
    // and `order`; the elements then run out, and `clock24` and `week_start` keep what `start`
    // holds. Once they have run out, the loop goes on just to look for required fields, and one of
    // those refuses the list with the length found.
    for (const json::Field<T>& f : fields) {
        if (i == items->size()) {
            if (f.is_required)
                return std::unexpected(json::invalid_length(items->size(),
                                                            "struct " + std::string(json::Record<T>::name) +
                                                                " with " + std::to_string(fields.size()) +
                                                                " elements",
                                                            v.end_at()));
            continue;
        }
        if (auto r = f.read(start, (*items)[i], options); !r) return std::unexpected(std::move(r.error()));
        ++i;
    }
    // Checked after the fields, so an error inside a known element is reported before the surplus.
    if (items->size() > fields.size())
        return std::unexpected(json::extra_elements(v, fields.size(), options));
    return start;
}

// This stored form is shared: ViewFilterCodec nests it and Record<BuiltinEdit> names it for
// `category`, so a change here reaches both.
struct CategoryKindCodec {
    static std::expected<CategoryKind, json::Error> read(const json::Value& v,
                                                         const json::ReadOptions& options);
    static void write(const CategoryKind& c, json::Writer& w);
};

// The data of a filter differs by its kind. The settings table uses the codec through
// OptionalViewCodec, so a null view is settled before this read is called.
struct ViewFilterCodec {
    static std::expected<ViewFilter, json::Error> read(const json::Value& v,
                                                       const json::ReadOptions& options);
    static void write(const ViewFilter& f, json::Writer& w);
};

// Missing members come from the user's locale, asked once per value read.
struct RegionalCodec {
    static std::expected<Regional, json::Error> read(const json::Value& v, const json::ReadOptions& options);
    static void write(const Regional& r, json::Writer& w);
};

// The old built-in User-Agent text reads as no User-Agent of the user's own.
struct UserAgentCodec {
    static std::expected<std::string, json::Error> read(const json::Value& v,
                                                        const json::ReadOptions& options);
    // Written as held. An empty string stays empty and is not replaced by the default text, so it
    // still means no User-Agent of the user's own when read again.
    static void write(const std::string& s, json::Writer& w) { w.string_value(s); }
};

// A secret resolved from its stored form as soon as it is read; written sealed (or as held while the
// thread writes stored forms).
struct SecretCodec {
    static std::expected<std::string, json::Error> read(const json::Value& v,
                                                        const json::ReadOptions& options);
    static void write(const std::string& s, json::Writer& w);
};

// A secret read as stored text and resolved by the list that holds it, once the whole list has read.
struct DeferredSecretCodec {
    static std::expected<std::string, json::Error> read(const json::Value& v,
                                                        const json::ReadOptions& options) {
        // The result is still the stored form. A list whose record uses this codec must make its
        // own resolving pass, as SiteRulesCodec::read does.
        return json::Codec<std::string>::read(v, options);
    }
    // Writing has nothing to wait for, so the secret is handled exactly as SecretCodec does it.
    static void write(const std::string& s, json::Writer& w) { SecretCodec::write(s, w); }
};

// In the array form every element is required, `folder` included.
struct CustomCategoryCodec {
    static std::expected<CustomCategory, json::Error> read(const json::Value& v,
                                                           const json::ReadOptions& options);
    static void write(const CustomCategory& c, json::Writer& w);
};

// A login is stored as a [site, user, password] list and not as an object, so it has no record
// table among those below.
struct SiteLoginsCodec {
    static std::expected<std::vector<SiteLogin>, json::Error> read(const json::Value& v,
                                                                   const json::ReadOptions& options);
    static void write(const std::vector<SiteLogin>& logins, json::Writer& w);
};

// Works as a pair with Record<SiteRule>: the record leaves proxy_pass unresolved and read here
// finishes it. A SiteRule read through another codec would keep the stored form.
struct SiteRulesCodec {
    static std::expected<std::vector<SiteRule>, json::Error> read(const json::Value& v,
                                                                  const json::ReadOptions& options);
    static void write(const std::vector<SiteRule>& rules, json::Writer& w);
};

using U8 = json::Codec<std::uint8_t>;
using Bool = json::Codec<bool>;
using Str = json::Codec<std::string>;
using I32 = json::Codec<std::int32_t>;

using WindowCodec = Optional<Fixed<I32, std::int32_t, 4>, WindowRect>;
using BranchesCodec = Fixed<Bool, bool, 4>;
using SoundsCodec = Fixed<json::Codec<EventSound>, EventSound, 4>;
using OptionalViewCodec = Optional<ViewFilterCodec, ViewFilter>;
using OptionalRendererCodec = Optional<Enum<RendererKind>, RendererKind>;
using OptionalWindowSystemCodec = Optional<Enum<WindowSystem>, WindowSystem>;
using CustomCategoriesCodec = List<CustomCategoryCodec, CustomCategory>;

}  // namespace kzo::model::codec

namespace kzo::json {

// The order of the entries is also the order of the array form, so moving one changes what stored
// lists mean. No field is marked required, which RegionalCodec relies on to let the locale fill
// the gaps.
template <>
struct Record<model::Regional> {
    static constexpr std::string_view name = "Regional";
    static constexpr auto fields = std::to_array<Field<model::Regional>>({
        field<&model::Regional::custom>("custom"),
        field<&model::Regional::order, model::codec::Enum<model::DateOrder>>("order"),
        field<&model::Regional::clock24>("clock24"),
        field<&model::Regional::week_start>("week_start"),
    });
};

// No field carries a rule: none is marked required for reading, and none is marked to be left out
// when written.
template <>
struct Record<model::Subs> {
    static constexpr std::string_view name = "Subs";
    static constexpr auto fields = std::to_array<Field<model::Subs>>({
        field<&model::Subs::langs>("langs"),
        field<&model::Subs::automatic>("automatic"),
        field<&model::Subs::embed>("embed"),
    });
};

// `folder` may be missing from an object, but CustomCategoryCodec demands it in a list. That check
// has the number 4 written into it, so a field added here needs it raised as well.
template <>
struct Record<model::CustomCategory> {
    static constexpr std::string_view name = "CustomCategory";
    static constexpr auto fields = std::to_array<Field<model::CustomCategory>>({
        field<&model::CustomCategory::id>("id").required(),
        field<&model::CustomCategory::name>("name").required(),
        field<&model::CustomCategory::types>("types").required(),
        field<&model::CustomCategory::folder>("folder"),
    });
};

// An edit stores only what it changes. One that just deletes a category, with `name` and `types`
// absent, is written as {"category": "Music", "deleted": true}.
template <>
struct Record<model::BuiltinEdit> {
    static constexpr std::string_view name = "BuiltinEdit";
    static constexpr auto fields = std::to_array<Field<model::BuiltinEdit>>({
        field<&model::BuiltinEdit::category, model::codec::CategoryKindCodec>("category").required(),
        field<&model::BuiltinEdit::name>("name").omit(Omit::WhenAbsent),
        field<&model::BuiltinEdit::types>("types").omit(Omit::WhenAbsent),
        field<&model::BuiltinEdit::deleted>("deleted").omit(Omit::WhenFalse),
    });
};

// `secret` uses SecretCodec directly, so it is resolved while the accounts are still being read.
// An error in a later account does not undo a lookup already made.
template <>
struct Record<model::DebridAccount> {
    static constexpr std::string_view name = "DebridAccount";
    static constexpr auto fields = std::to_array<Field<model::DebridAccount>>({
        field<&model::DebridAccount::id>("id"),
        field<&model::DebridAccount::service, model::codec::Enum<model::DebridService>>("service"),
        field<&model::DebridAccount::enabled>("enabled"),
        field<&model::DebridAccount::user>("user"),
        field<&model::DebridAccount::state>("state"),
        field<&model::DebridAccount::secret, model::codec::SecretCodec>("secret"),
    });
};

// An exception holds for a host, a port and a sha256 together, so a record lacking one of them is
// refused. `problem` may be missing and then keeps its default.
template <>
struct Record<model::AllowedCert> {
    static constexpr std::string_view name = "AllowedCert";
    static constexpr auto fields = std::to_array<Field<model::AllowedCert>>({
        field<&model::AllowedCert::host>("host").required(),
        field<&model::AllowedCert::port>("port").required(),
        field<&model::AllowedCert::sha256>("sha256").required(),
        field<&model::AllowedCert::problem, model::codec::Enum<model::CertProblem>>("problem"),
    });
};

// A rule without a proxy is written without the three proxy keys: `proxy` is left out when absent,
// the user and password when empty. After this record has read, proxy_pass is still in its stored
// form; SiteRulesCodec resolves it.
template <>
struct Record<model::SiteRule> {
    static constexpr std::string_view name = "SiteRule";
    static constexpr auto fields = std::to_array<Field<model::SiteRule>>({
        field<&model::SiteRule::site>("site"),
        field<&model::SiteRule::user_agent>("user_agent"),
        field<&model::SiteRule::browser_like>("browser_like"),
        field<&model::SiteRule::headers>("headers"),
        field<&model::SiteRule::proxy>("proxy").omit(Omit::WhenAbsent),
        field<&model::SiteRule::proxy_user>("proxy_user").omit(Omit::WhenEmpty),
        field<&model::SiteRule::proxy_pass, model::codec::DeferredSecretCodec>("proxy_pass")
            .omit(Omit::WhenEmpty),
    });
};

}  // namespace kzo::json
