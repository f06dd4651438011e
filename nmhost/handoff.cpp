/*
 * Carries one request to the program and turns what happened into the browser's answer.
 * hand_off_to_app sends once; only a NotRunning outcome makes it look up the program, start it and
 * keep sending until something else comes back or time runs out. Each path ends in fill_answer, so
 * ok, error and why are set together.
 */
#include "nmhost/handoff.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "ipc/add_answer.hpp"
#include "ipc/answers.hpp"
#include "ipc/client.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "platform/secrets/random.hpp"
#include "platform/text/text.hpp"

namespace kzo::nmhost {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The 32 counts random bytes, each written as two digits.
std::string make_request_id() {
    return platform::random_hex(32);
}

Delivery send_with_request_id(const ipc::IpcRequest& request, const std::string& id) {
    // The program answers once it has done what it does with the request.
    auto answer = ipc::send_ipc_request(request, id, ipc::kHandoverWaitSeconds);
    if (!answer) {
        // The choice decides what follows: NotRunning lets hand_off_to_app start the program and
        // try again, while any other send error is final.
        auto kind = answer.error().kind == ipc::IpcError::Kind::NotRunning ? Delivery::Kind::NotRunning
                                                                           : Delivery::Kind::Refused;
        return {kind, answer.error().text};
    }
    std::string_view line = platform::trim_unicode_space(*answer);
    if (line == "ok") return {Delivery::Kind::Delivered, {}};
    if (line.empty()) return {Delivery::Kind::Refused, "no answer"};
    // An added download's answer, or the refusal of it.
    if (auto refused = ipc::read_error_answer(line)) return {Delivery::Kind::Refused, refused->error};
    if (ipc::read_add_answer(line)) return {Delivery::Kind::Delivered, {}};
    // A line of no known form is not taken for success; it goes to the browser as the error text.
    return {Delivery::Kind::Refused, std::string(line)};
}

void fill_answer(HostAnswer& answer, const Delivery& outcome) {
    switch (outcome.kind) {
        case Delivery::Kind::Delivered:
            answer.ok = true;
            answer.error.reset();
            answer.why.reset();
            return;
        case Delivery::Kind::Refused:
            answer.ok = false;
            answer.error = outcome.text;
            // The text's beginning picks the reason: "too-large: 9 MB" gives "too-large", "no
            // answer" gives "refused".
            answer.why = outcome.text.starts_with("too-large") ? "too-large" : "refused";
            return;
        case Delivery::Kind::NotRunning:
            answer.ok = false;
            answer.error = outcome.text;
            answer.why = "not-running";
            return;
    }
}

std::expected<fs::path, std::string> main_program_path(const fs::path& host_exe) {
    fs::path folder = host_exe.parent_path();
    if (folder.empty()) return std::unexpected("no exe dir");
    // An app-path that is missing, not UTF-8 or blank falls through to the default below. One that
    // names an unusable program is an error instead, so a wrong setting does not quietly start
    // another program.
    if (auto named = platform::read_file(folder / "app-path"); named && platform::is_valid_utf8(*named)) {
        std::string_view text = platform::trim_unicode_space(*named);
        if (!text.empty()) {
            fs::path program(text);
            if (!program.is_absolute())
                return std::unexpected("cannot start " + std::string(text) + ": not an absolute path");
            struct stat st {};
            // The file type is checked as well because a folder can also pass X_OK. stat follows
            // links, so a link to an executable file is accepted.
            if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                ::access(program.c_str(), X_OK) != 0)
                return std::unexpected("cannot start " + std::string(text) + ": not an executable file");
            return program;
        }
    }
    return folder / "kivodownloadmanager";
}

namespace {

std::expected<fs::path, std::string> own_path() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected("no exe dir");
    return self;
}

}  // namespace

void hand_off_to_app(HostAnswer& answer, const ipc::IpcRequest& request, const HandOffTiming& timing) {
    // Made once, outside the loop: a new id for each attempt would let the program act twice on a
    // request whose first answer was lost.
    const std::string id = make_request_id();
    Delivery outcome = send_with_request_id(request, id);
    if (outcome.kind != Delivery::Kind::NotRunning) return fill_answer(answer, outcome);

    auto self = own_path();
    auto program = self ? main_program_path(*self) : std::unexpected(self.error());
    if (!program) return fill_answer(answer, {Delivery::Kind::NotRunning, program.error()});
    platform::ProcessSpec spec;
    spec.program = program->string();
    spec.args = {"/fromhost"};
    auto started = platform::start_detached(spec);
    if (!started) {
        std::string reason = started.error().text;
        std::string prefix = "cannot start " + spec.program + ": ";
        // The prefix is added only when missing, so the browser never sees "cannot start" twice.
        if (!reason.starts_with(prefix)) reason = prefix + reason;
        return fill_answer(answer, {Delivery::Kind::NotRunning, reason});
    }
    const auto start = Clock::now();
    // The limit is checked before each attempt, not during it, so a slow last send can run past
    // it.
    while (Clock::now() - start < timing.limit) {
        std::this_thread::sleep_for(timing.step);
        outcome = send_with_request_id(request, id);
        if (outcome.kind != Delivery::Kind::NotRunning) return fill_answer(answer, outcome);
        // The grace counts from the start, not from the program's end: with the default timing,
        // one that ended after 1 second is still tried until 5 have passed, and one that ends
        // after 7 gets no further attempt.
        if (started->ended() && Clock::now() - start > timing.ended_grace) break;
    }
    fill_answer(answer, {Delivery::Kind::NotRunning, "Kivo Download Manager did not start"});
}

}  // namespace kzo::nmhost
