/*
 * Turns yt-dlp's subtitle warnings into a list of failures keyed by language, logs each one, and
 * asks once more for those languages alone. ask_subtitles_again drives the sequence: it parses the
 * warnings, waits, has second_run start yt-dlp, and compares the failures before and after to
 * decide what to log and return. The wait and the second run both end early on a stop, and the
 * caller then gets nullopt instead of a list. A second run that does not succeed counts as no
 * progress, so the first failures stand.
 */
#include "tools/runs/video/subtitle_retry.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "tools/video/sound_language.hpp"

namespace kzo::tools {

using namespace std::chrono_literals;

namespace {

constexpr std::string_view kSubtitleWarning = "Unable to download video subtitles for '";
constexpr std::uint64_t kDefaultWait = 20;
constexpr std::uint64_t kLongestWait = 3600;

bool has_lang(const std::vector<SubtitleFailure>& list, const std::string& lang) {
    return std::any_of(list.begin(), list.end(), [&](const SubtitleFailure& f) { return f.lang == lang; });
}

// The pointer goes into the caller's list, so it holds only while that list is neither changed nor
// destroyed.
const SubtitleFailure* find_lang(const std::vector<SubtitleFailure>& list, const std::string& lang) {
    auto it =
        std::find_if(list.begin(), list.end(), [&](const SubtitleFailure& f) { return f.lang == lang; });
    return it == list.end() ? nullptr : &*it;
}

}  // namespace

// The marker may stand anywhere in a warning, but a closing quote must follow the language.
// "Unable to download video subtitles for 'en': HTTP Error 429" gives lang "en" and no reason.
std::vector<SubtitleFailure> subtitle_failures(const std::vector<std::string>& warnings) {
    std::vector<SubtitleFailure> failures;
    for (const std::string& text : warnings) {
        std::size_t at = text.find(kSubtitleWarning);
        if (at == text.npos) continue;
        std::size_t from = at + kSubtitleWarning.size();
        std::size_t quote = text.find('\'', from);
        if (quote == text.npos) continue;
        std::string lang = text.substr(from, quote - from);
        std::string_view reason = std::string_view(text).substr(quote + 1);
        while (reason.starts_with(':')) reason.remove_prefix(1);
        reason = platform::trim_ascii_whitespace(reason);
        // An empty reason stays an empty string, which differs from none: none means the number or
        // the words for too many requests were found somewhere in the text.
        std::optional<std::string> kept(reason);
        if (reason.find("429") != reason.npos ||
            platform::to_ascii_lower(reason).find("too many requests") != std::string::npos)
            kept.reset();
        // The first warning for a language wins, so a language occurs once in the result and
        // find_lang has a single match.
        if (!has_lang(failures, lang)) failures.push_back(SubtitleFailure{std::move(lang), std::move(kept)});
    }
    return failures;
}

std::uint64_t subs_retry_secs() {
    const char* raw = std::getenv("KZO_SUBS_RETRY_SECS");
    if (!raw) return kDefaultWait;
    std::string_view text(raw);
    if (text.starts_with('+')) text.remove_prefix(1);
    // UINT64_MAX has 20 digits, so longer text cannot fit unless padded with zeros, and padded
    // text gets the default too.
    if (text.empty() || text.size() > 20) return kDefaultWait;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return kDefaultWait;
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying that value * 10 + digit still fits. After 1844674407370955161 a
        // 5 is accepted, being UINT64_MAX exactly, and a 6 gives the default.
        if (value > (UINT64_MAX - digit) / 10) return kDefaultWait;
        value = value * 10 + digit;
    }
    // A number that fits but is too long is capped, so "7200" gives 3600, while one that overflows
    // gave 20 above.
    return std::min(value, kLongestWait);
}

// Sleeps in slices of at most 100 ms, so a stop is noticed within about that time even in an
// hour's wait. The steady clock keeps changes of the system time out of it.
bool wait_unless_stopped(std::uint64_t seconds, RunState& state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (run_stopped(state)) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            100ms, deadline - std::chrono::steady_clock::now()));
    }
    // Catches a stop during the last slice, and one already made when seconds is 0 and the loop
    // never runs.
    return !run_stopped(state);
}

// setup.embed is not passed on here; it matters only when ask_subtitles_again builds its results.
std::vector<std::string> subtitle_retry_args(const SubtitleRunSetup& setup,
                                             const std::vector<std::string>& langs) {
    std::vector<std::string> args = setup.base_args;
    args.emplace_back("--skip-download");
    for (std::string& a : subtitle_args(Subs{langs, false, setup.automatic}, setup.have_ffmpeg))
        args.push_back(std::move(a));
    return args;
}

// Tries "subtitles" before "automatic_captions" and reads only the first track of a group. A
// missing or non-string name moves on to the next group, but a blank name ends the search with the
// language code.
std::string subtitle_name(const json::Value& info, const std::string& lang) {
    for (std::string_view key : {"subtitles", "automatic_captions"}) {
        const json::Value* group = info.find(key);
        const json::Value* tracks = group ? group->find(lang) : nullptr;
        if (!tracks || !tracks->is_array() || tracks->if_array()->empty()) continue;
        const json::Value* name = tracks->if_array()->front().find("name");
        if (!name || !name->is_string()) continue;
        std::string trimmed(platform::trim_ascii_whitespace(*name->if_string()));
        return trimmed.empty() ? lang : trimmed;
    }
    return lang;
}

namespace {

std::vector<SubtitleFailure> second_run(const std::vector<SubtitleFailure>& failures,
                                        const SubtitleRunSetup& setup, SubtitleRetry& retry, bool& stopped) {
    std::vector<std::string> langs;
    for (const SubtitleFailure& f : failures) langs.push_back(f.lang);
    YtdlpRun again = retry.run;
    again.args = attempt_args(retry.no_cookies, subtitle_retry_args(setup, langs));
    YtdlpOutcome outcome = run_ytdlp(again, retry.state, retry.slot, nullptr, retry.control, false);
    // The slot is given back before the outcome is looked at, so the stopped path releases it too.
    release_helper_slot(retry.slot);
    if (std::holds_alternative<YtdlpStopped>(outcome)) {
        stopped = true;
        return failures;
    }
    // Only a run that succeeded may show by its silence that subtitles arrived. A failed run
    // without warnings would otherwise read as complete success.
    if (const auto* ended = std::get_if<YtdlpEnded>(&outcome); ended && ended->succeeded())
        return subtitle_failures(ended->warnings);
    return failures;
}

}  // namespace

std::optional<std::vector<SubtitleResult>> ask_subtitles_again(const std::vector<std::string>& warnings,
                                                               const std::optional<SubtitleRunSetup>& setup,
                                                               const json::Value& info, SubtitleRetry retry) {
    std::vector<SubtitleFailure> failures = subtitle_failures(warnings);
    std::vector<SubtitleResult> results;
    if (failures.empty()) return results;
    for (const SubtitleFailure& f : failures)
        retry.state.add_log(
            f.reason ? i18n::format_named(
                           i18n::translate("Subtitles in {language} couldn't be downloaded: {reason}"),
                           {{"language", f.lang}, {"reason", *f.reason}})
                     : i18n::format_named(
                           i18n::translate("Subtitles in {language} couldn't be downloaded: the site "
                                           "refused (too many requests)"),
                           {{"language", f.lang}}));
    // Without a setup this copy stays as it is, so each failure takes the first branch below and
    // setup->embed is reached only when there is a setup.
    std::vector<SubtitleFailure> still = failures;
    if (setup) {
        const std::uint64_t seconds = subs_retry_secs();
        retry.state.add_log(
            i18n::format_named(i18n::translate("Asking for the subtitles again in {seconds} s"),
                               {{"seconds", std::to_string(seconds)}}));
        if (!wait_unless_stopped(seconds, retry.state)) return std::nullopt;
        bool stopped = false;
        still = second_run(failures, *setup, retry, stopped);
        if (stopped) return std::nullopt;
    }
    // Walking the first list keeps the order of the warnings. A language still failing carries the
    // reason from the second run, not the first.
    for (const SubtitleFailure& f : failures) {
        if (const SubtitleFailure* left = find_lang(still, f.lang)) {
            results.push_back(SubtitleResult{f.lang, subtitle_name(info, f.lang), left->reason, false});
            continue;
        }
        retry.state.add_log(i18n::format_named(
            i18n::translate("Subtitles in {language} came on the second try"), {{"language", f.lang}}));
        // Without embedding, a subtitle that came late is logged but adds no result.
        if (setup->embed)
            results.push_back(SubtitleResult{f.lang, subtitle_name(info, f.lang), f.reason, true});
    }
    return results;
}

}  // namespace kzo::tools
