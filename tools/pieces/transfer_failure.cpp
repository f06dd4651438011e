#include "tools/pieces/transfer_failure.hpp"

#include <fmt/format.h>

#include "engine/failure/failure_texts.hpp"
#include "platform/files/io_error_from_code.hpp"
#include "platform/runtime/overloaded.hpp"

namespace kzo::tools {

namespace {

std::string cause_text(const TransferCause& cause) {
    using namespace transfer_failure;
    return std::visit(
        platform::Overloaded{
            [](const Engine& e) { return engine::failure_log_text(e.failure); },
            [](const NotWebAddress&) { return std::string("not a web address"); },
            [](const RedirectNowhere&) { return std::string("a redirect that leads nowhere"); },
            [](const TooManyRedirects&) { return std::string("too many redirects"); },
            [](const Answered& e) { return fmt::format("the server answered {}", e.status); },
            [](const BotCheck& e) {
                return fmt::format("the site's bot check refused it ({}), the way a browser connects too",
                                   e.status);
            },
            [](const CameShort& e) {
                if (!e.unframed) return fmt::format("{} came short", fetched_text(e.fetched));
                return fmt::format("{} came short ({} bytes, no length said)", fetched_text(e.fetched),
                                   *e.unframed);
            },
            [](const KeySize& e) {
                if (e.past) return fmt::format("the key is over {} bytes, not 16", e.bytes);
                return fmt::format("the key is {} bytes, not 16", e.bytes);
            },
            [](const Undecryptable&) { return std::string("the piece can't be decrypted"); },
            [](const NotSaved& e) {
                return fmt::format("{} can't be saved: {}", fetched_text(e.fetched), e.error.text);
            },
            [](const WorkerLost&) { return std::string("a connection stopped"); },
            [](const NoFolder& e) { return "Cannot make the pieces' folder: " + e.error.text; },
            [](const NotJoined& e) {
                return e.failure ? "Cannot join the pieces: " + join_failure_text(*e.failure)
                                 : std::string("Cannot join the pieces");
            },
            [](const NoFileEach&) { return std::string("a file for each piece"); },
            [](const NoPieces&) { return std::string("no pieces"); },
        },
        cause);
}

}  // namespace

const char* fetched_text(Fetched fetched) {
    switch (fetched) {
        case Fetched::File:
            return "the file";
        case Fetched::Key:
            return "the key";
        case Fetched::Piece:
            break;
    }
    return "the piece";
}

std::string transfer_failure_text(const TransferFailure& failure) {
    std::string text = cause_text(failure.cause);
    if (failure.about) text = fmt::format("{}: {}", fetched_text(*failure.about), text);
    if (failure.piece) text = fmt::format("piece {}: {}", *failure.piece, text);
    return text;
}

platform::IoError system_failure(int code) {
    return system_failure(std::error_code(code, std::generic_category()));
}

platform::IoError system_failure(const std::error_code& code) {
    return platform::io_error_from(code);
}

}  // namespace kzo::tools
