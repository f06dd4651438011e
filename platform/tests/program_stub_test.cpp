/*
 * Runs each built program through the shell and compares its exit status and its whole output with
 * the expected text.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

// The four programs build side by side and answer --version and their usage line.
namespace {

struct Outcome {
    std::string out;
    int status;
};

Outcome run(const std::string& command) {
    Outcome r{{}, -1};
    // The shell sends standard error into the same pipe, so the usage line is caught whichever
    // stream it is written to.
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), buf.size(), p)) r.out += buf.data();
    int st = ::pclose(p);
    // -1 stands for a failed popen or a shell ended by a signal; neither expected status matches
    // it.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(Programs, AnswerVersionAndUsage) {
    for (const char* name : {"kivodownloadmanager", "kivodownloadmanager-cli", "kivodownloadmanager-nmhost",
                             "kivodownloadmanager-mcp"}) {
        std::string bin = std::string(KZO_BIN_DIR) + "/" + name;
        Outcome v = run(bin + " --version");
        EXPECT_EQ(v.status, 0) << name;
        EXPECT_EQ(v.out, std::string(name) + " 1.0.1\n");
        Outcome bad = run(bin + " --no-such-option");
        EXPECT_EQ(bad.status, 2) << name;
        EXPECT_EQ(bad.out, "Usage: " + std::string(name) + " [--version]\n");
    }
}

}  // namespace
