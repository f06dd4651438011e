// One connection served on plain descriptors: when it ends while its input is still open (nothing more
// comes, nothing closes it), the input's reader is woken and joined, so no thread is left behind.
#include "mcp/serve.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace kzo::mcp {
namespace {

std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

TEST(ServeConnection, AnEndWithTheInputStillOpenLeavesNoReaderBehind) {
    int in[2];
    int err[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(err), 0);
    const int out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);  // every answer fails to go out
    ASSERT_GE(out, 0);
    const std::string_view ping = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n";
    ASSERT_EQ(::write(in[1], ping.data(), ping.size()), static_cast<ssize_t>(ping.size()));
    ToolServer server = mcp_tool_list(program_request_sender());
    const std::size_t before = thread_count();

    EXPECT_EQ(serve_connection(server, in[0], out, err[1]), 1);
    EXPECT_EQ(thread_count(), before) << "a thread of the connection is still there";

    ::close(err[1]);
    EXPECT_NE(read_all(err[0]).find("Error: "), std::string::npos);
    for (int fd : {in[0], in[1], err[0], out}) ::close(fd);
}

}  // namespace
}  // namespace kzo::mcp
