#pragma once
// Delivering a request to the running program, and starting the program when none runs.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "ipc/request.hpp"
#include "nmhost/answer.hpp"

namespace kzo::nmhost {

struct Delivery {
    enum class Kind { Delivered, Refused, NotRunning };
    Kind kind = Kind::NotRunning;
    std::string text;
};

// 64 lower-case hexadecimal digits.
std::string make_request_id();

// One attempt: the request line with this id, waiting a little longer for the answer than the program waits
// for its window to take it (kHandoffAnswerLimit). "ok" or an added download's answer is Delivered; an error
// answer is Refused with its error text.
Delivery send_with_request_id(const ipc::IpcRequest& request, const std::string& id);

// Sets ok, error and why from the outcome.
void fill_answer(HostAnswer& answer, const Delivery& outcome);

// The program to start: `app-path` beside the host when it names an absolute path of an executable file,
// else kivodownloadmanager beside the host. The error is the answer's whole text ("cannot start ...").
std::expected<std::filesystem::path, std::string> main_program_path(const std::filesystem::path& host_exe);

struct HandOffTiming {
    std::chrono::milliseconds limit{20'000};
    // A started program that ended is given this long to have handed its work to another copy.
    std::chrono::milliseconds ended_grace{5'000};
    std::chrono::milliseconds step{100};
};

// Delivers the request, starting the program with /fromhost when none answers; every attempt carries the
// same request id, so the program acts on it once however often it arrives.
void hand_off_to_app(HostAnswer& answer, const ipc::IpcRequest& request, const HandOffTiming& timing = {});

}  // namespace kzo::nmhost
