/*
 * Builds refusals that quote a key or a value, and words a refusal in English, a JSON error going
 * before the catalogue sentence.
 */
#include "tools/helpers/read_refusal.hpp"

#include "engine/request/running.hpp"
#include "platform/text/text.hpp"

namespace kzo::tools {

ReadRefusal ReadRefusal::about_field(std::string_view sentence, std::string_view key) {
    // The key is put in plain quotes without escapes, unlike the value in bad_value.
    return saying(sentence, {{"field", "\"" + std::string(key) + "\""}});
}

ReadRefusal ReadRefusal::bad_value(std::string_view sentence, std::string_view value) {
    return saying(sentence, {{"value", platform::debug_quoted(value)}});
}

std::string read_refusal_text(const ReadRefusal& r) {
    if (r.json) return r.json->text();
    return engine::run_error_log_text(engine::RunError(r.said));
}

}  // namespace kzo::tools
