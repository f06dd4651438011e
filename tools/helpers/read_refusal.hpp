#pragma once
// Why a reader refused a text handed to it (yt-dlp's description of a video, the maker's list of checked
// builds): the JSON reader's own error, or the part of the text that is wrong. It stays this value until a
// log line, or a message that embeds it, words it; the words are English and have no catalogue row.

#include <cstdint>
#include <optional>
#include <string>

#include "json/error.hpp"

namespace kzo::tools {

struct ReadRefusal {
    enum class Kind : std::uint8_t {
        Json,       // the JSON reader's error
        NotA,       // `subject` is not `detail`
        Duplicate,  // the field `subject` is given twice
        Two,        // two `subject` where one belongs
        Lacks,      // `subject` has no field `detail`
        Missing,    // no `subject`
        Bad,        // `subject` with the value `detail`, which is wrong
        Foreign,    // not `subject`: no text of the kind the reader reads
    };
    Kind kind = Kind::Bad;
    std::string subject;
    std::string detail;
    bool field = false;  // NotA: `subject` is a field's name, written in quotes
    std::optional<json::Error> json;

    static ReadRefusal of_json(json::Error error) { return {Kind::Json, {}, {}, false, std::move(error)}; }
    static ReadRefusal not_a(std::string subject, std::string expected) {
        return {Kind::NotA, std::move(subject), std::move(expected), false, std::nullopt};
    }
    static ReadRefusal field_not_a(std::string key, std::string expected) {
        return {Kind::NotA, std::move(key), std::move(expected), true, std::nullopt};
    }
    static ReadRefusal duplicate(std::string key) { return {Kind::Duplicate, std::move(key), {}, true, {}}; }
    static ReadRefusal two(std::string what) { return {Kind::Two, std::move(what), {}, false, {}}; }
    static ReadRefusal lacks(std::string owner, std::string key) {
        return {Kind::Lacks, std::move(owner), std::move(key), false, std::nullopt};
    }
    static ReadRefusal missing(std::string what) { return {Kind::Missing, std::move(what), {}, false, {}}; }
    static ReadRefusal bad(std::string what, std::string value) {
        return {Kind::Bad, std::move(what), std::move(value), false, std::nullopt};
    }
    static ReadRefusal foreign(std::string what) { return {Kind::Foreign, std::move(what), {}, false, {}}; }
    bool operator==(const ReadRefusal&) const = default;
};

// The English words, as the log and the messages that embed them take them.
std::string read_refusal_text(const ReadRefusal& refusal);

}  // namespace kzo::tools
