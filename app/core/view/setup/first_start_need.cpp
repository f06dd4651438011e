/*
 * Decides what the first start asks and which language choice is passed on, working only from the
 * given context, whose finders are called as late as possible.
 */
#include "app/core/view/setup/first_start_need.hpp"

namespace kzo::app {

namespace {

std::string_view flag(bool on) {
    return on ? "true" : "false";
}

bool helpers_missing(const FirstStartContext& c) {
    if (c.helpers_asked || !c.tools) return false;
    // A finder that is not set counts as a missing helper. When yt-dlp is missing, the ffmpeg
    // finder is not run.
    if (!c.has_ytdlp || !c.has_ytdlp(*c.tools)) return true;
    return !c.has_ffmpeg || !c.has_ffmpeg(*c.tools);
}

}  // namespace

bool any_need(const Need& need) {
    return need.language || need.helpers || need.extension;
}

std::string need_debug_text(const Need& need) {
    std::string out = "Need { language: ";
    out += flag(need.language);
    out += ", helpers: ";
    out += flag(need.helpers);
    out += ", extension: ";
    out += flag(need.extension);
    out += " }";
    return out;
}

std::optional<Need> first_start_need(const FirstStartContext& c) {
    // Once both were asked, the extension alone brings up no questions. Otherwise a Need is
    // returned even with all flags false, so callers need any_need to tell whether something is
    // left to ask.
    if (c.language_asked && c.helpers_asked) return std::nullopt;
    Need need;
    need.language = !c.language_asked;
    need.helpers = helpers_missing(c);
    need.extension = !c.extension_offered && c.extension_step_needed && c.extension_step_needed();
    return need;
}

std::optional<std::string> language_to_send(std::optional<std::string> code, std::string_view current) {
    if (code && *code == current) return std::nullopt;
    return code;
}

bool language_changed(const std::optional<std::string>& picked, const std::optional<std::string>& reported) {
    return picked != reported;
}

}  // namespace kzo::app
