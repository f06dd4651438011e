/*
 * Turns the automation API's answer records into JSON and back. Each record has a description
 * (names, order, what may be missing) and a codec, whose read checks the length of an array form
 * before the generic record reader takes over and whose write emits an object. The public
 * functions at the end go through read_answer and write_answer, which pick the codec by type, so a
 * record nested in a list follows the same rules as one read alone. A new record needs a
 * description, a codec and, if its array form may be shorter, its own minimum.
 */
#include "ipc/answers.hpp"

#include <array>
#include <map>

#include "json/codec.hpp"
#include "json/reader.hpp"
#include "json/record.hpp"

namespace kzo {

using json::Omit;

// Every answer record, also nested in a list, reads through the positional check below; the codecs are
// declared before the descriptions so the list's members find them.
#define KZO_ANSWER_CODEC(T)                                                                          \
    template <>                                                                                      \
    struct json::Codec<T> {                                                                          \
        static std::expected<T, json::Error> read(const json::Value& v, const json::ReadOptions& o); \
        static void write(const T& in, json::Writer& w);                                             \
    };
// DownloadInfo and the three Recent records are missing here because the header declares their
// codecs. A specialisation has to be declared before anything would instantiate the general
// template for its type, or the program is ill-formed.
KZO_ANSWER_CODEC(ipc::ErrorAnswer)
KZO_ANSWER_CODEC(ipc::PairAnswer)
KZO_ANSWER_CODEC(ipc::QueueInfo)
KZO_ANSWER_CODEC(ipc::CategoryInfo)
KZO_ANSWER_CODEC(ipc::ListAnswer)
#undef KZO_ANSWER_CODEC

template <>
struct json::Record<ipc::ErrorAnswer> {
    using C = ipc::ErrorAnswer;
    static constexpr std::string_view name = "ErrorAnswer";
    // The order of a description's entries is both the order the members are written in and their
    // position in the array form, so inserting one in the middle shifts both.
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::error>("error").required(),
        json::field<&C::code>("code").omit(Omit::WhenAbsent),
    });
};

template <>
struct json::Record<ipc::PairAnswer> {
    using C = ipc::PairAnswer;
    static constexpr std::string_view name = "PairAnswer";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::code>("code").required(),
        json::field<&C::minutes>("minutes").required(),
        json::field<&C::urls>("urls").required(),
        json::field<&C::qr>("qr").required(),
    });
};

template <>
struct json::Record<ipc::DownloadInfo> {
    using C = ipc::DownloadInfo;
    static constexpr std::string_view name = "DownloadInfo";
    // size and added carry no omit rule, so an unknown one is written as null, while error, left
    // and the other optional members vanish from the object. redownload appears only when true.
    // category may be missing on reading and then stays empty.
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::id>("id").required(),
        json::field<&C::file>("file").required(),
        json::field<&C::url>("url").required(),
        json::field<&C::path>("path").required(),
        json::field<&C::status>("status").required(),
        json::field<&C::size>("size"),
        json::field<&C::downloaded>("downloaded").required(),
        json::field<&C::speed>("speed").required(),
        json::field<&C::added>("added"),
        json::field<&C::category>("category"),
        json::field<&C::error>("error").omit(Omit::WhenAbsent),
        json::field<&C::left>("left").omit(Omit::WhenAbsent),
        json::field<&C::exists>("exists").omit(Omit::WhenAbsent),
        json::field<&C::finished>("finished").omit(Omit::WhenAbsent),
        json::field<&C::kind>("kind").omit(Omit::WhenAbsent),
        json::field<&C::redownload>("redownload").omit(Omit::WhenFalse),
        json::field<&C::icon>("icon").omit(Omit::WhenAbsent),
    });
};

template <>
struct json::Record<ipc::QueueInfo> {
    using C = ipc::QueueInfo;
    static constexpr std::string_view name = "QueueInfo";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::name>("name").required(),
        json::field<&C::running>("running").required(),
        json::field<&C::ids>("ids").required(),
    });
};

template <>
struct json::Record<ipc::CategoryInfo> {
    using C = ipc::CategoryInfo;
    static constexpr std::string_view name = "CategoryInfo";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::key>("key").required(),
        json::field<&C::name>("name").required(),
    });
};

template <>
struct json::Record<ipc::RecentCounts> {
    static constexpr std::string_view name = "RecentCounts";
    // None is required, so a count missing from the object stays at its initial 0.
    static constexpr auto fields = std::to_array<json::Field<ipc::RecentCounts>>({
        json::field<&ipc::RecentCounts::all>("all"),
        json::field<&ipc::RecentCounts::running>("running"),
        json::field<&ipc::RecentCounts::done>("done"),
        json::field<&ipc::RecentCounts::failed>("failed"),
    });
};

template <>
struct json::Record<ipc::RecentActAnswer> {
    static constexpr std::string_view name = "RecentActAnswer";
    static constexpr auto fields = std::to_array<json::Field<ipc::RecentActAnswer>>({
        json::field<&ipc::RecentActAnswer::done>("done"),
        json::field<&ipc::RecentActAnswer::why>("why").omit(Omit::WhenAbsent),
    });
};

namespace ipc {
// Names to pictures; a name given twice keeps its last picture, the map writes them in byte order.
struct IconsCodec {
    using Icons = std::map<std::string, std::string>;
    // One entry that is not a string fails the whole map; no partial result is returned.
    static std::expected<Icons, json::Error> read(const json::Value& v, const json::ReadOptions&) {
        const json::Members* members = v.if_object();
        if (!members) return std::unexpected(json::invalid_type(v, "a map"));
        Icons out;
        for (const json::Member& m : *members) {
            const std::string* text = m.value.if_string();
            if (!text) return std::unexpected(json::invalid_type(m.value, "a string"));
            // Assigning through operator[] replaces an earlier picture of the same name, where
            // emplace would keep the first.
            out[m.key] = *text;
        }
        return out;
    }
    static void write(const Icons& icons, json::Writer& w) {
        w.begin_object();
        for (const auto& [key, picture] : icons) {
            w.key(key);
            w.string_value(picture);
        }
        w.end_object();
    }
};
}  // namespace ipc

template <>
struct json::Record<ipc::RecentAnswer> {
    using C = ipc::RecentAnswer;
    static constexpr std::string_view name = "RecentAnswer";
    // icons is a plain std::map, so it is given IconsCodec by name; downloads and counts go
    // through the codecs of their own types.
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::downloads>("downloads"),
        json::field<&C::counts>("counts"),
        json::field<&C::running>("running"),
        json::field<&C::speed>("speed"),
        json::field<&C::icons, ipc::IconsCodec>("icons"),
        json::field<&C::share>("share"),
    });
};

template <>
struct json::Record<ipc::ListAnswer> {
    using C = ipc::ListAnswer;
    static constexpr std::string_view name = "ListAnswer";
    // Only downloads and speed must be present, and as they come first the array minimum of 2
    // below matches them. free has no omit rule and is written as null while unknown.
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::downloads>("downloads").required(),
        json::field<&C::speed>("speed").required(),
        json::field<&C::queues>("queues"),
        json::field<&C::categories>("categories"),
        json::field<&C::free>("free"),
    });
};

namespace {

// In the array form only trailing members may be left off: a member that may be unknown in an object
// ("size", "added") still has to stand in the array when a later one does.
template <class T>
constexpr std::size_t kPositionalMinimum = json::field_count<T>();
// An array holding just the error text is enough, as code is the trailing optional member.
template <>
constexpr std::size_t kPositionalMinimum<ipc::ErrorAnswer> = 1;
template <>
constexpr std::size_t kPositionalMinimum<ipc::ListAnswer> = 2;
// Counts up to added, the ninth member: size, the sixth, may be null but must hold its place so
// that downloaded, speed and added stay at theirs. Everything from category on may be cut off.
template <>
constexpr std::size_t kPositionalMinimum<ipc::DownloadInfo> = 9;
// The panel's records: every member may be left off.
template <>
constexpr std::size_t kPositionalMinimum<ipc::RecentCounts> = 0;
template <>
constexpr std::size_t kPositionalMinimum<ipc::RecentAnswer> = 0;
template <>
constexpr std::size_t kPositionalMinimum<ipc::RecentActAnswer> = 0;

// Reads a record from either JSON form. An object goes straight to read_record; an array must
// first reach the type's minimum, which is the full member count unless a specialisation above
// lowers it. A DownloadInfo array of 8 elements fails with "struct DownloadInfo with 17 elements":
// the message gives the full count, not the 9 that would do.
template <class T>
std::expected<T, json::Error> read_answer_value(const json::Value& v, const json::ReadOptions& options) {
    if (const json::Elements* items = v.if_array(); items && items->size() < kPositionalMinimum<T>)
        return std::unexpected(json::invalid_length(items->size(),
                                                    "struct " + std::string(json::Record<T>::name) +
                                                        " with " + std::to_string(json::field_count<T>()) +
                                                        " elements",
                                                    v.end_at()));
    return json::detail::read_record<T>(v, options);
}

}  // namespace

#define KZO_ANSWER_CODEC(T)                                                                                \
    std::expected<T, json::Error> json::Codec<T>::read(const json::Value& v, const json::ReadOptions& o) { \
        return read_answer_value<T>(v, o);                                                                 \
    }                                                                                                      \
    void json::Codec<T>::write(const T& in, json::Writer& w) {                                             \
        w.begin_object();                                                                                  \
        json::write_members(in, w);                                                                        \
        w.end_object();                                                                                    \
    }
// Defines read and write for the records declared above and for the four declared in the header; a
// codec declared without a line here fails at link time once used. write_members puts out the
// members only, so write adds the braces.
KZO_ANSWER_CODEC(ipc::ErrorAnswer)
KZO_ANSWER_CODEC(ipc::PairAnswer)
KZO_ANSWER_CODEC(ipc::DownloadInfo)
KZO_ANSWER_CODEC(ipc::QueueInfo)
KZO_ANSWER_CODEC(ipc::CategoryInfo)
KZO_ANSWER_CODEC(ipc::ListAnswer)
KZO_ANSWER_CODEC(ipc::RecentCounts)
KZO_ANSWER_CODEC(ipc::RecentAnswer)
KZO_ANSWER_CODEC(ipc::RecentActAnswer)
#undef KZO_ANSWER_CODEC

namespace ipc {
namespace {

constexpr json::ReadOptions kReadOptions{json::ExtraElements::TrailingCharacters};

// T is a record or a vector of records. The reader's error is flattened to its text, and the value
// is moved out so that a long list is not copied.
template <class T>
std::expected<T, std::string> read_answer(std::string_view text) {
    auto r = json::read_text<T>(text, {}, kReadOptions);
    if (!r) return std::unexpected(r.error().text());
    return std::move(*r);
}

template <class T>
std::string write_answer(const T& record) {
    // Writing into memory fails only for a value that cannot be written; the intake then answers with
    // the empty text.
    auto text = json::write_text(record);
    // An empty result therefore means failure: a written record has at least its braces.
    return text ? std::move(*text) : std::string();
}

}  // namespace

// Without a code the member is left out, as in {"error":"busy"}, rather than written as null.
std::string write_error_json(std::string_view error, const std::optional<std::string>& code) {
    return write_answer(ErrorAnswer{std::string(error), code});
}
std::string write_pair_answer(const PairAnswer& answer) {
    return write_answer(answer);
}
std::string write_download_info(const DownloadInfo& info) {
    return write_answer(info);
}
std::string write_list_answer(const ListAnswer& answer) {
    return write_answer(answer);
}

std::expected<ErrorAnswer, std::string> read_error_answer(std::string_view text) {
    return read_answer<ErrorAnswer>(text);
}
std::expected<PairAnswer, std::string> read_pair_answer(std::string_view text) {
    return read_answer<PairAnswer>(text);
}
std::expected<ListAnswer, std::string> read_list_answer(std::string_view text) {
    return read_answer<ListAnswer>(text);
}
std::expected<DownloadInfo, std::string> read_download_info(std::string_view text) {
    return read_answer<DownloadInfo>(text);
}
// The text is the array itself, without a list answer around it; each element may be in object or
// array form.
std::expected<std::vector<DownloadInfo>, std::string> read_download_infos(std::string_view text) {
    return read_answer<std::vector<DownloadInfo>>(text);
}
std::expected<std::vector<QueueInfo>, std::string> read_queue_infos(std::string_view text) {
    return read_answer<std::vector<QueueInfo>>(text);
}
std::expected<std::vector<CategoryInfo>, std::string> read_category_infos(std::string_view text) {
    return read_answer<std::vector<CategoryInfo>>(text);
}
// An empty object is accepted and gives a RecentAnswer of initial values; an empty array passes
// the length check too, its minimum being 0.
std::expected<RecentAnswer, std::string> read_recent_answer(std::string_view text) {
    return read_answer<RecentAnswer>(text);
}
std::expected<RecentActAnswer, std::string> read_recent_act_answer(std::string_view text) {
    return read_answer<RecentActAnswer>(text);
}

}  // namespace ipc
}  // namespace kzo
