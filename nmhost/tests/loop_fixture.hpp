#pragma once
// The message loop run in this process on files standing for the browser's pipes, with a recording
// hand-off in place of the program.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/client.hpp"
#include "nmhost/loop.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::nmhost::testing {

inline std::string frame(std::string_view body) {
    std::uint32_t n = static_cast<std::uint32_t>(body.size());
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xff);
    return out + std::string(body);
}

inline std::string length_only(std::uint32_t n) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xff);
    return out;
}

// The bodies of the frames in `bytes`; a cut frame at the end is left out.
inline std::vector<std::string> frames_of(std::string_view bytes) {
    std::vector<std::string> out;
    while (bytes.size() >= 4) {
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
        if (bytes.size() < 4 + std::size_t(n)) break;
        out.emplace_back(bytes.substr(4, n));
        bytes.remove_prefix(4 + std::size_t(n));
    }
    return out;
}

struct Recorder {
    std::vector<ipc::IpcRequest> handed;
    std::vector<ipc::IpcRequest> asked;
    std::vector<std::string> logged;
    // What the program answers a query; none: it is not running.
    std::optional<std::string> query_answer;
    // What the hand-off gives: delivered when empty.
    std::optional<std::pair<std::string, std::string>> hand_off_refusal;

    HostLinks links() {
        HostLinks l;
        l.hand_off = [this](HostAnswer& a, const ipc::IpcRequest& r) {
            handed.push_back(r);
            a.ok = !hand_off_refusal;
            if (hand_off_refusal) {
                a.error = hand_off_refusal->first;
                a.why = hand_off_refusal->second;
            }
        };
        l.query = [this](const ipc::IpcRequest& r) -> std::expected<std::string, ipc::IpcError> {
            asked.push_back(r);
            if (!query_answer)
                return std::unexpected(ipc::IpcError{ipc::IpcError::Kind::NotRunning, "no data dir"});
            return *query_answer;
        };
        l.log = [this](std::string_view line) { logged.emplace_back(line); };
        return l;
    }
};

struct LoopRun {
    std::expected<void, std::string> result;
    std::vector<std::string> answers;
};

// Feeds `input` as the whole of standard input and collects what the loop wrote.
inline LoopRun run_loop(const std::string& input, const LoopParts& parts) {
    kzo::testing::TempDir dir("nmhost-loop");
    auto in_path = dir.path() / "in";
    auto out_path = dir.path() / "out";
    (void)platform::write_text_file(in_path, input);
    int in = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    LoopRun run{host_message_loop(in, out, parts), {}};
    ::close(in);
    ::close(out);
    run.answers = frames_of(platform::read_file(out_path).value_or(""));
    return run;
}

}  // namespace kzo::nmhost::testing
