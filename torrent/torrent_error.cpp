/*
 * Puts a torrent failure into words in three forms: a RunError for a run to keep, the text shown
 * or logged, and a debug form with the name of the case. The shown and the logged text both go
 * through torrent_run_error, so they start from the same message. That message keeps its pattern
 * and its values apart, and the values are filled in later. The debug form takes a path of its own
 * and shares only the wording of the info rules.
 */
#include "torrent/torrent_error.hpp"

#include <fmt/format.h>
#include <array>

#include "engine/request/running.hpp"
#include "platform/runtime/overloaded.hpp"
#include "platform/text/text.hpp"
#include "torrent/names.hpp"

namespace kzo::torrent {

using platform::Overloaded;

namespace {

using Message = engine::RunError::Message;

// The fallback for a reason without a row of its own; the reason is then filled in as a plain
// value and stays as it was given.
constexpr std::string_view kUnsafeName =
    "this torrent has a file name that isn't safe to write here: {path} ({why})";

// A rule's whole sentence is a row of its own, since a run keeps a message's values as they are: the rule
// inside it is translated with it.
struct UnsafeNameRow {
    // Compared with the reason in the error by its text, so it has to be the same constant that
    // the name check reports.
    std::string_view rule;
    // Holds {path} but not {why}, because the rule is already written out in the sentence.
    std::string_view row;
};
// A new name rule needs a row here to get a whole sentence; without one it still works, but
// through the fallback.
constexpr std::array kUnsafeNameRows{
    UnsafeNameRow{kBadDotName,
                  "this torrent has a file name that isn't safe to write here: {path} (an empty, "
                  "`.` or `..` name)"},
    UnsafeNameRow{kSeparatorInName,
                  "this torrent has a file name that isn't safe to write here: {path} (a "
                  "separator or control character in a name)"},
    UnsafeNameRow{kWindowsCharacter,
                  "this torrent has a file name that isn't safe to write here: {path} (a "
                  "character Windows doesn't allow in a name)"},
    UnsafeNameRow{kDotOrSpaceAtEnd,
                  "this torrent has a file name that isn't safe to write here: {path} (a name "
                  "ending with a dot or a space)"},
    UnsafeNameRow{kDeviceName,
                  "this torrent has a file name that isn't safe to write here: {path} (a Windows "
                  "device name (CON, NUL, COM1\u2026))"},
    UnsafeNameRow{kFileAndFolder,
                  "this torrent has a file name that isn't safe to write here: {path} (a file "
                  "and a folder with the same name)"},
    UnsafeNameRow{kCaseTwins,
                  "this torrent has a file name that isn't safe to write here: {path} (two files "
                  "whose names differ only by letter case)"},
    UnsafeNameRow{kNoName,
                  "this torrent has a file name that isn't safe to write here: {path} (a file without "
                  "a name)"},
};

// A reason equal to kNoName finds its row and passes on just the path; a reason found in no row
// gives kUnsafeName with both the path and the reason.
Message unsafe_name_message(const UnsafeName& e) {
    for (const UnsafeNameRow& known : kUnsafeNameRows)
        if (e.why == known.rule) return Message{known.row, {{"path", e.path}}};
    return Message{kUnsafeName, {{"path", e.path}, {"why", e.why}}};
}

// Each rule's whole sentence is a row, for the same reason; the key and digits are the file's own.
Message not_canonical_message(const BencodeFault& fault) {
    // No default case, so a compiler that warns about unhandled enumerators can point at a new
    // kind of fault.
    switch (fault.kind) {
        case BencodeFaultKind::PaddedInteger:
            // The digits go between the i and the e as they stood in the file: 007 reads as
            // (i007e).
            return Message{
                "this .torrent file can't be read: its info section is not canonical bencode: an "
                "integer with a leading zero (i{digits}e)",
                {{"digits", fault.digits}}};
        // Leaves the switch for the return at the end, which also gives the function a result for
        // a value outside the listed kinds.
        case BencodeFaultKind::PaddedLength:
            break;
        case BencodeFaultKind::RepeatedKey:
            // The key is a value and not part of the pattern, since it comes from the file and
            // must not be translated.
            return Message{
                "this .torrent file can't be read: its info section is not canonical bencode: the "
                "key \"{key}\" given twice",
                {{"key", fault.key}}};
        case BencodeFaultKind::UnsortedKey:
            // Names both neighbours: for "length" found after "name" the text says which key came
            // too late and which one it followed.
            return Message{
                "this .torrent file can't be read: its info section is not canonical bencode: the "
                "key \"{key}\" after \"{previous}\" (keys must be sorted)",
                {{"key", fault.key}, {"previous", fault.previous}}};
    }
    // This fault carries no digits or key in its sentence, so the list of values is empty.
    return Message{
        "this .torrent file can't be read: its info section is not canonical bencode: a length with a "
        "leading "
        "zero",
        {}};
}

// The pattern for a refused info section, used both by torrent_run_error and by debug_form, so a
// change of wording here shows in both. The views point to string literals and stay valid for
// good.
std::string_view info_rule_source(InfoRule rule) {
    switch (rule) {
        case InfoRule::BothModes:
            return "torrent can't be both in single and multi-file mode";
        case InfoRule::NoFiles:
            return "expected multi-file torrent to have at least one file";
        case InfoRule::ZeroLength:
            return "torrent with 0 length is useless";
        case InfoRule::ZeroPieceLength:
            return "torrent with a piece length of 0";
        case InfoRule::TooManyPieces:
            return "torrent has more pieces or chunks than can be counted";
        case InfoRule::PathTraversal:
            return "path traversal detected, \"..\" in filename";
        case InfoRule::NamelessFile:
            return "torrent has a file with no name";
        // Shares the return after the switch, so that every path gives a text.
        case InfoRule::DuplicateNames:
            break;
    }
    return "duplicate filenames in torrent";
}

}  // namespace

// One handler per kind of failure and none that takes the rest: a new alternative in TorrentError
// does not compile until it is given one here and in debug_form. Most become a Message, a pattern
// with named values. Engine and SessionFolder become Words, since their text comes ready-made from
// elsewhere and has no pattern.
engine::RunError torrent_run_error(const TorrentError& error) {
    return std::visit(
        Overloaded{
            [](const NotATorrent& e) -> engine::RunError {
                // With a fault noted, the text says what is wrong in the bencode; the general
                // sentence is for input where none was noted.
                if (e.fault) return not_canonical_message(*e.fault);
                return Message{"this is not a magnet link or a .torrent file", {}};
            },
            [](const BadPieces&) -> engine::RunError {
                return Message{"this .torrent file is damaged: its pieces don't match its files", {}};
            },
            [](const UnsafeName& e) -> engine::RunError { return unsafe_name_message(e); },
            [](const MetadataTimeout&) -> engine::RunError {
                return Message{"no peer sent the torrent's file list in time", {}};
            },
            [](const Unknown&) -> engine::RunError {
                return Message{"this torrent is not in the list", {}};
            },
            [](const SessionStopped&) -> engine::RunError {
                return Message{"the torrent session was stopped", {}};
            },
            [](const NotResolved&) -> engine::RunError {
                return Message{"torrent is not resolved", {}};
            },
            [](const PauseInError&) -> engine::RunError {
                return Message{"can't pause torrent in error state", {}};
            },
            [](const StillInitializing&) -> engine::RunError {
                return Message{"can't update initializing torrent", {}};
            },
            [](const NoSuchFile& e) -> engine::RunError {
                // The values are texts, so the index is turned into one first; a choice with index
                // 3 out of range reads "only_files contains invalid value 3".
                return Message{"only_files contains invalid value {index}",
                               {{"index", std::to_string(e.index)}}};
            },
            [](const OtherTorrent& e) -> engine::RunError {
                // The values are matched by name and not by position, so each name must be spelled
                // as in the braces of the pattern.
                return Message{"the session answered with another torrent ({got}) for {expected}",
                               {{"got", e.got}, {"expected", e.expected}}};
            },
            [](const AlreadyStarted&) -> engine::RunError {
                return Message{"the torrent was started instead of listed", {}};
            },
            [](const GoneWhileChecking&) -> engine::RunError {
                return Message{"invalid torrent handle", {}};
            },
            [](const NotInEngine&) -> engine::RunError {
                return Message{"invalid torrent handle used", {}};
            },
            [](const InfoRefused& e) -> engine::RunError {
                // The text has no placeholders, so the rule alone decides the message and there
                // are no values to pass.
                return Message{info_rule_source(e.rule), {}};
            },
            [](const Engine& e) -> engine::RunError { return engine::RunError::Words{e.text}; },
            [](const SessionFolder& e) -> engine::RunError { return engine::RunError::Words{e.error.text}; },
        },
        error);
}

// The text for a window, a row or the console. It is worked out anew on each call, so it follows
// the interface language active at that moment.
std::string torrent_failure_text(const TorrentError& error) {
    return engine::run_error_text(torrent_run_error(error));
}

// Starts from the same RunError as torrent_failure_text, but has it written out in the form meant
// for the log.
std::string describe(const TorrentError& error) {
    return engine::run_error_log_text(torrent_run_error(error));
}

// Gives the name of the case with its values in braces or parentheses, without the message
// patterns. A NotATorrent is named alone, even when it carries a fault.
std::string debug_form(const TorrentError& error) {
    return std::visit(
        Overloaded{
            [](const NotATorrent&) { return std::string("NotATorrent"); },
            [](const BadPieces&) { return std::string("BadPieces"); },
            [](const UnsafeName& e) {
                // The doubled braces are how fmt writes a single one, and the quoting shows where
                // a path from a torrent begins and ends.
                return fmt::format("UnsafeName {{ path: {}, why: {} }}", platform::debug_quoted(e.path),
                                   platform::debug_quoted(e.why));
            },
            [](const MetadataTimeout&) { return std::string("MetadataTimeout"); },
            [](const Unknown&) { return std::string("Unknown"); },
            [](const SessionStopped&) { return std::string("SessionStopped"); },
            [](const NotResolved&) { return std::string("NotResolved"); },
            [](const PauseInError&) { return std::string("PauseInError"); },
            [](const StillInitializing&) { return std::string("StillInitializing"); },
            [](const NoSuchFile& e) { return fmt::format("NoSuchFile {{ index: {} }}", e.index); },
            [](const OtherTorrent& e) {
                // Both hashes are quoted in the order got, then expected, the same as in the
                // message.
                return fmt::format("OtherTorrent {{ got: {}, expected: {} }}", platform::debug_quoted(e.got),
                                   platform::debug_quoted(e.expected));
            },
            [](const AlreadyStarted&) { return std::string("AlreadyStarted"); },
            [](const GoneWhileChecking&) { return std::string("GoneWhileChecking"); },
            [](const NotInEngine&) { return std::string("NotInEngine"); },
            [](const InfoRefused& e) {
                // Shows the rule's sentence and not its enumerator, so this case reads like the
                // message for the same failure.
                return fmt::format("InfoRefused({})", platform::debug_quoted(info_rule_source(e.rule)));
            },
            [](const Engine& e) { return fmt::format("Engine({})", platform::debug_quoted(e.text)); },
            [](const SessionFolder& e) {
                // Takes only the text of the folder's error, the same part that torrent_run_error
                // passes on as Words.
                return fmt::format("SessionFolder({})", platform::debug_quoted(e.error.text));
            },
        },
        error);
}

}  // namespace kzo::torrent
