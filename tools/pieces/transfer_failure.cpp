#include "tools/pieces/transfer_failure.hpp"

#include "i18n/active_language.hpp"
#include "i18n/io_error_text.hpp"
#include "platform/files/io_error_from_code.hpp"
#include "platform/runtime/overloaded.hpp"

namespace kzo::tools {

namespace {

using Message = engine::RunError::Message;

// The source of each thing fetched: the piece's, the file's, the key's.
std::string_view of_fetched(Fetched fetched, std::string_view piece, std::string_view file,
                            std::string_view key) {
    switch (fetched) {
        case Fetched::File:
            return file;
        case Fetched::Key:
            return key;
        case Fetched::Piece:
            break;
    }
    return piece;
}

Message failure_row(std::string_view source, std::vector<std::pair<std::string, std::string>> values = {}) {
    return Message{source, std::move(values), i18n::kFailureContext};
}

engine::RunError with_error(Message message, const platform::IoError& error) {
    return message.with_error("error", error);
}

engine::RunError cause_error(const TransferCause& cause) {
    using namespace transfer_failure;
    using engine::RunError;
    return std::visit(
        platform::Overloaded{
            [](const Engine& e) { return RunError(e.failure); },
            [](const NotWebAddress&) {
                return RunError(Message{"not a web address", {}});
            },
            [](const RedirectNowhere&) {
                return RunError(Message{"a redirect that leads nowhere", {}});
            },
            [](const TooManyRedirects&) { return RunError(failure_row("too many redirects")); },
            [](const Answered& e) {
                return RunError(
                    failure_row("the server answered {status}", {{"status", std::to_string(e.status)}}));
            },
            [](const BotCheck& e) {
                return RunError(
                    Message{"the site's bot check refused it ({status}), the way a browser connects too",
                            {{"status", std::to_string(e.status)}}});
            },
            [](const CameShort& e) {
                if (!e.unframed)
                    return RunError(Message{of_fetched(e.fetched, "the piece came short",
                                                       "the file came short", "the key came short"),
                                            {}});
                return RunError(
                    Message{of_fetched(e.fetched, "the piece came short ({bytes} bytes, no length said)",
                                       "the file came short ({bytes} bytes, no length said)",
                                       "the key came short ({bytes} bytes, no length said)"),
                            {{"bytes", std::to_string(*e.unframed)}}});
            },
            [](const KeySize& e) {
                return RunError(Message{
                    e.past ? "the key is over {bytes} bytes, not 16" : "the key is {bytes} bytes, not 16",
                    {{"bytes", std::to_string(e.bytes)}}});
            },
            [](const Undecryptable&) {
                return RunError(Message{"the piece can't be decrypted", {}});
            },
            [](const NotSaved& e) {
                return with_error(
                    Message{of_fetched(e.fetched, "the piece can't be saved: {error}",
                                       "the file can't be saved: {error}", "the key can't be saved: {error}"),
                            {}},
                    e.error);
            },
            [](const WorkerLost&) {
                return RunError(Message{"a connection stopped", {}});
            },
            [](const NoFolder& e) {
                return with_error(Message{"Cannot make the pieces' folder: {error}", {}}, e.error);
            },
            [](const NotJoined& e) {
                if (!e.failure) return RunError(Message{"Cannot join the pieces", {}});
                return RunError::within(Message{"Cannot join the pieces: {error}", {}}, "error",
                                        join_failure_error(*e.failure));
            },
            [](const NoFileEach&) {
                return RunError(Message{"a file for each piece", {}});
            },
            [](const NoPieces&) {
                return RunError(Message{"no pieces", {}});
            },
        },
        cause);
}

}  // namespace

engine::RunError transfer_failure_error(const TransferFailure& failure) {
    engine::RunError error = cause_error(failure.cause);
    if (failure.about)
        error = engine::RunError::within(Message{of_fetched(*failure.about, "the piece: {problem}",
                                                            "the file: {problem}", "the key: {problem}"),
                                                 {}},
                                         "problem", std::move(error));
    if (failure.piece)
        error = engine::RunError::within(
            Message{"piece {piece}: {problem}", {{"piece", std::to_string(*failure.piece)}}}, "problem",
            std::move(error));
    return error;
}

std::string transfer_failure_text(const TransferFailure& failure) {
    return engine::run_error_log_text(transfer_failure_error(failure));
}

std::string run_line_error_text(const engine::RunError& error) {
    // A download failure's shown English is not the log's words the line always had.
    if (i18n::language_index() == i18n::kEnglishIndex) return engine::run_error_log_text(error);
    return engine::run_error_text(error);
}

platform::IoError system_failure(int code) {
    return system_failure(std::error_code(code, std::generic_category()));
}

platform::IoError system_failure(const std::error_code& code) {
    return platform::io_error_from(code);
}

}  // namespace kzo::tools
