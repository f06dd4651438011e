/*
 * Turns a failure value into words at the moment they are asked for. Both public wordings run
 * through one visitor, which picks the sentence by the failure's type and takes a flag for English
 * or the interface language. The notices wrap the failure unworded and hand over the two wording
 * functions, so the reason inside is worded together with the sentence around it.
 */
#include "app/core/ports/move_failure.hpp"

#include <string_view>
#include <type_traits>

#include "i18n/io_error_text.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

namespace {

// Both texts are literals because notice_message keeps its source as a view, which has to outlive
// the notice.
constexpr std::string_view kCouldNotMove = "The file could not be moved: {error}";
constexpr std::string_view kShortfallText =
    "there isn't enough free space there ({needed} needed, {free} free)";

std::string_view refusal_source(MoveRefusal::Kind kind) {
    switch (kind) {
        case MoveRefusal::Kind::NameTaken:
            return "a file of that name is already there";
        case MoveRefusal::Kind::FolderToOtherDrive:
            return "a folder can't be moved to another drive";
        case MoveRefusal::Kind::Gone:
            return "the file is not there any more";
        case MoveRefusal::Kind::CopyShort:
            return "the copy came out short";
        case MoveRefusal::Kind::NameUnusable:
            return "the new name can't be used";
        case MoveRefusal::Kind::ListUnsaved:
            return "the download list was not saved in time";
    }
    // Reached only by a value outside the enumerators; a new kind needs its own case, or it reads
    // as a missing file.
    return "the file is not there any more";
}

// The flag has to reach the values as well as the sentence: sizes and system errors have their own
// English form.
std::string move_failure_in(const MoveFailure& failure, bool english) {
    auto source = [english](std::string_view text) { return english ? text : i18n::translate(text); };
    return std::visit(
        [&](const auto& f) -> std::string {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, MoveRefusal>) {
                return std::string(source(refusal_source(f.kind)));
            } else if constexpr (std::is_same_v<F, SpaceShortfall>) {
                return english ? shortfall_log_text(f) : shortfall_text(f);
            } else if constexpr (std::is_same_v<F, FolderUnreachable>) {
                // The path is isolated as left-to-right, so its separators keep their order inside
                // a right-to-left sentence; the file name below takes its direction from its own
                // first strong letter.
                return i18n::format_named(source("its folder {folder} can't be reached"),
                                          {{"folder", i18n::isolate_text(i18n::kLri, f.folder.string())}});
            } else if constexpr (std::is_same_v<F, PathTaken>) {
                return i18n::format_named(
                    source("{file} is already there"),
                    {{"file", i18n::isolate_text(i18n::kFsi, f.path.filename().string())}});
            } else if constexpr (std::is_same_v<F, FileError>) {
                return english ? f.error.text : i18n::io_error_text(f.error);
            } else {
                // MoveWords is what remains here. A new alternative with a text member would also
                // compile into this branch, untranslated.
                return f.text;
            }
        },
        failure);
}

}  // namespace

std::string shortfall_text(const SpaceShortfall& shortfall) {
    std::string needed_text = i18n::isolate_text(i18n::kLri, i18n::format_size(shortfall.needed));
    std::string free_text = i18n::isolate_text(i18n::kLri, i18n::format_size(shortfall.free));
    return i18n::format_named(i18n::translate(kShortfallText),
                              {{"needed", needed_text}, {"free", free_text}});
}

std::string shortfall_log_text(const SpaceShortfall& shortfall) {
    // A default context is passed to format_size in place of the active language, so the sizes
    // match the English sentence.
    const i18n::TextContext english;
    return i18n::format_named(kShortfallText, {{"needed", i18n::format_size(english, shortfall.needed)},
                                               {"free", i18n::format_size(english, shortfall.free)}});
}

std::string move_failure_text(const MoveFailure& failure) {
    return move_failure_in(failure, false);
}

std::string move_failure_log_text(const MoveFailure& failure) {
    return move_failure_in(failure, true);
}

// A NameTaken refusal is logged as "The file could not be moved: a file of that name is already
// there".
NoticeText could_not_move(MoveFailure failure) {
    return notice_message(
        kCouldNotMove,
        {{"error", NoticeText::of(std::move(failure), move_failure_text, move_failure_log_text)}});
}

NoticeText could_not_move(platform::ThreadStartFailure failure) {
    // One function serves both wordings, so only the sentence around the reason is translated.
    return notice_message(kCouldNotMove,
                          {{"error", NoticeText::of(failure, platform::thread_start_failure_text,
                                                    platform::thread_start_failure_text)}});
}

}  // namespace kzo::app
