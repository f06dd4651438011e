/*
 * Words a failed start as one sentence, for the page in the interface language and for the log in
 * English. Both public functions go through `worded` and differ only in what they hand it: a
 * function that translates a source sentence or returns it unchanged, and the matching text of the
 * I/O error.
 */
#include "remote/start_failure.hpp"

#include "i18n/io_error_text.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::remote {

namespace {

using Step = StartFailure::Step;
using Wording = std::string_view (*)(std::string_view source);

// The sentence of a step whose failure OpenSSL did not word itself.
std::string_view own_sentence(Step step) {
    // The last four steps return from `worded` before it asks for a sentence, so they leave the
    // switch and give an empty view. Without a default label, a compiler that checks enum switches
    // can point out a step added later.
    switch (step) {
        case Step::Key:
            return "the key could not be made";
        case Step::Certificate:
            return "the certificate could not be made";
        case Step::Encoding:
            return "no DER form";
        case Step::CertificateRead:
            return "the certificate cannot be read";
        case Step::KeyRead:
            return "the key cannot be read";
        case Step::KeyMismatch:
            return "the key does not belong to the certificate";
        case Step::Folder:
        case Step::NotADnsName:
        case Step::Files:
        case Step::Listen:
            break;
    }
    return {};
}

std::string worded(const StartFailure& failure, Wording word, std::string io_words) {
    if (failure.step == Step::Folder || failure.step == Step::Files) return io_words;
    if (failure.step == Step::NotADnsName)
        return i18n::format_named(word("the name {name} is not a DNS name"),
                                  {{"name", platform::debug_quoted(failure.words)}});
    if (failure.step == Step::Listen)
        return failure.listen.message() + " (os error " + std::to_string(failure.listen.value()) + ")";
    // Words from OpenSSL win and stay untranslated; only an empty `words` falls back to the step's
    // own sentence.
    return failure.words.empty() ? std::string(word(own_sentence(failure.step))) : failure.words;
}

}  // namespace

std::string start_failure_text(const StartFailure& failure) {
    return worded(
        failure, [](std::string_view source) { return i18n::translate(source); },
        i18n::io_error_text(failure.io));
}

std::string start_failure_log_text(const StartFailure& failure) {
    return worded(
        failure, [](std::string_view source) { return source; }, failure.io.text);
}

}  // namespace kzo::remote
