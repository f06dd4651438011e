/*
 * Maps the look-up answer structs to JSON through field tables, and offers builders plus a write
 * and read pair on top of them. One table drives both directions, so a key or omission rule
 * changed here changes what is written and what is accepted. The tables precede the functions
 * because a template specialization must be declared before the first use that would instantiate
 * it.
 */
#include "ipc/video_answers.hpp"

#include <array>

#include "json/record.hpp"

namespace kzo {

// No field has an omission rule, so a notice is written with its three keys even when a text is
// empty.
template <>
struct json::Record<ipc::VideoNotice> {
    using C = ipc::VideoNotice;
    static constexpr std::string_view name = "VideoNotice";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::text>("text"),
        json::field<&C::link>("link"),
        json::field<&C::url>("url"),
    });
};

template <>
struct json::Record<ipc::VideoChoice> {
    using C = ipc::VideoChoice;
    static constexpr std::string_view name = "VideoChoice";
    // Table order is output order. Size and audio carry no omission rule, so an unknown size is
    // written as null and a false audio as false; the other optional members and flags disappear
    // instead.
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::label>("label"),
        json::field<&C::ext>("ext"),
        json::field<&C::size>("size"),
        json::field<&C::audio>("audio"),
        json::field<&C::height>("height").omit(json::Omit::WhenAbsent),
        json::field<&C::fps>("fps").omit(json::Omit::WhenAbsent),
        json::field<&C::kbps>("kbps").omit(json::Omit::WhenAbsent),
        json::field<&C::original>("original").omit(json::Omit::WhenFalse),
        json::field<&C::codec>("codec").omit(json::Omit::WhenAbsent),
        json::field<&C::range>("range").omit(json::Omit::WhenAbsent),
        json::field<&C::approx>("approx").omit(json::Omit::WhenFalse),
        json::field<&C::compatible>("compatible").omit(json::Omit::WhenFalse),
        json::field<&C::language>("language").omit(json::Omit::WhenAbsent),
    });
};

// Choices are dropped when empty, so a pending answer is just its state and token.
template <>
struct json::Record<ipc::VideoLookupAnswer> {
    using C = ipc::VideoLookupAnswer;
    static constexpr std::string_view name = "VideoLookupAnswer";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::state>("state"),
        json::field<&C::token>("token").omit(json::Omit::WhenAbsent),
        json::field<&C::title>("title").omit(json::Omit::WhenAbsent),
        json::field<&C::choices>("choices").omit(json::Omit::WhenEmpty),
        json::field<&C::reason>("reason").omit(json::Omit::WhenAbsent),
        json::field<&C::message>("message").omit(json::Omit::WhenAbsent),
        json::field<&C::notice>("notice").omit(json::Omit::WhenAbsent),
    });
};

namespace ipc {

// The other two builders start from this one, so members they don't set stay absent.
VideoLookupAnswer video_lookup_answer(std::string_view state) {
    VideoLookupAnswer a;
    a.state = std::string(state);
    return a;
}

VideoLookupAnswer pending_lookup_answer(std::string_view token) {
    VideoLookupAnswer a = video_lookup_answer("pending");
    a.token = std::string(token);
    return a;
}

VideoLookupAnswer failed_lookup_answer(std::string_view reason, std::string_view message) {
    VideoLookupAnswer a = video_lookup_answer("failed");
    a.reason = std::string(reason);
    a.message = std::string(message);
    return a;
}

// A write failure would come back as an empty string, not as an error.
std::string write_video_lookup_answer(const VideoLookupAnswer& answer) {
    // These records hold only texts, numbers and flags, which the writer cannot refuse.
    return json::write_text(answer).value_or(std::string());
}

// The reader's structured error is flattened to its text, so callers can show it but not branch on
// its kind.
std::expected<VideoLookupAnswer, std::string> read_video_lookup_answer(std::string_view text) {
    auto read = json::read_text<VideoLookupAnswer>(text, json::ParseOptions{}, json::ReadOptions{});
    if (!read) return std::unexpected(read.error().text());
    return *read;
}

}  // namespace ipc
}  // namespace kzo
