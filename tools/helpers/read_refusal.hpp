#pragma once
// Why a reader refused a text handed to it (yt-dlp's description of a video, the maker's list of checked
// builds): the JSON reader's own error, or the reader's own sentence of what is wrong, a catalogue message
// with the names and values it quotes. It stays this value until a log line (English) or the window that
// shows it (the interface language) words it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/failure/records.hpp"
#include "json/error.hpp"

namespace kzo::tools {

struct ReadRefusal {
    // The reader's sentence, a catalogue source text and its values; empty when `json` is set.
    engine::CatalogueMessage said;
    std::optional<json::Error> json;

    static ReadRefusal of_json(json::Error error) { return {{}, std::move(error)}; }
    // `sentence` is a literal; its "{name}" placeholders take the values.
    static ReadRefusal saying(std::string_view sentence,
                              std::vector<std::pair<std::string, std::string>> values = {}) {
        return {{sentence, std::move(values)}, std::nullopt};
    }
    // A sentence about the field `key`, which its "{field}" names in quotes.
    static ReadRefusal about_field(std::string_view sentence, std::string_view key);
    // A sentence about a wrong value, which its "{value}" quotes with its escapes.
    static ReadRefusal bad_value(std::string_view sentence, std::string_view value);
    bool operator==(const ReadRefusal&) const = default;
};

// The English words, as the log and the messages that embed them take them.
std::string read_refusal_text(const ReadRefusal& refusal);

}  // namespace kzo::tools
