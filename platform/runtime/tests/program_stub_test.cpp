#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The programs build side by side and answer --version, and those without options of their own their usage
// line.
namespace {

struct Outcome {
    std::string out;
    int status;
};

Outcome run(const std::string& command) {
    Outcome r{{}, -1};
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), buf.size(), p)) r.out += buf.data();
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Standard error included: nothing but the version line, from every program a user may run.
TEST(Programs, VersionIsOneLine) {
    for (const char* name :
         {"kivodownloadmanager", "kivodownloadmanager-cli", "kivodownloadmanager-console",
          "kivodownloadmanager-nmhost", "kivodownloadmanager-mcp", "kivodownloadmanager-pac"}) {
        Outcome v = run("LANGUAGE= LC_ALL= LANG=de_DE.UTF-8 " + std::string(KZO_BIN_DIR) + "/" + name +
                        " --version 2>&1");
        EXPECT_EQ(v.status, 0) << name;
        EXPECT_EQ(v.out, std::string(name) + " 1.0.1\n");
    }
}

TEST(Programs, AnswerVersionAndUsage) {
    for (const char* name : {"kivodownloadmanager", "kivodownloadmanager-console",
                             "kivodownloadmanager-nmhost", "kivodownloadmanager-mcp"}) {
        std::string bin = std::string(KZO_BIN_DIR) + "/" + name;
        Outcome v = run(bin + " --version");
        EXPECT_EQ(v.status, 0) << name;
        EXPECT_EQ(v.out, std::string(name) + " 1.0.1\n");
        // The MCP server answers other arguments with its help text (its own tests hold that).
        if (std::string_view(name) == "kivodownloadmanager-mcp") continue;
        // The main program opens its window for an argument its mode choice does not take (the window's own
        // tests hold that); only --version and --help answer there.
        if (std::string_view(name) == "kivodownloadmanager") continue;
        // The usage goes to standard error; its last line is the usage line.
        Outcome bad = run(bin + " --no-such-option 2>&1 >/dev/null");
        // The browser host refuses every caller that is not the browser with status 1, this one too.
        EXPECT_EQ(bad.status, std::string_view(name) == "kivodownloadmanager-nmhost" ? 1 : 2) << name;
        EXPECT_TRUE(bad.out.ends_with("\nUsage: " + std::string(name) + " [--version]\n") ||
                    bad.out == "Usage: " + std::string(name) + " [--version]\n")
            << bad.out;
    }
}

TEST(Programs, UsageLineFollowsTheInterfaceLanguage) {
    std::string bin = std::string(KZO_BIN_DIR) + "/kivodownloadmanager";
    Outcome de = run("LANGUAGE=de LC_ALL= LANG=de_DE.UTF-8 " + bin + " --help");
    EXPECT_EQ(de.status, 0);
    Outcome c = run("LANGUAGE= LC_ALL=C " + bin + " --help");
    // The usage line is translated; the help after it is the same.
    const std::string english = "Usage: kivodownloadmanager [--version]\n";
    ASSERT_TRUE(c.out.starts_with(english)) << c.out;
    EXPECT_EQ(de.out, "Aufruf: kivodownloadmanager [--version]\n" + c.out.substr(english.size()));
}

// Each program's --help tells its user what it is for and how to run it: the manual pages are made from it.
TEST(Programs, HelpSaysWhatEachProgramIsForAndItsOptions) {
    struct Case {
        const char* program;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"kivodownloadmanager",
         {"/d URL", "/startup", "/exit", "--headless", "--data DIR", "--downloads DIR", "--port N",
          "KZO_DATA_DIR", "KZO_DOWNLOADS", "KZO_REMOTE", "KZO_LOG", "--forget-sign-ins", "magnet"}},
        {"kivodownloadmanager-get", {"kivodownloadmanager-cli get", "resume", "--version"}},
        {"kivodownloadmanager-nmhost",
         {"--register", "--unregister", "--all-users", "--repair", "--package-manifests DIR", "Firefox"}},
        {"kivodownloadmanager-pac", {"Usage: kivodownloadmanager-pac", "proxy auto-config", "--version"}},
    };
    for (const Case& c : cases) {
        Outcome help =
            run("LANGUAGE= LC_ALL=C " + std::string(KZO_BIN_DIR) + "/" + c.program + " --help 2>&1");
        EXPECT_EQ(help.status, 0) << c.program;
        for (const std::string& told : c.told)
            EXPECT_NE(help.out.find(told), std::string::npos) << c.program << ": " << told << "\n"
                                                              << help.out;
    }
}

}  // namespace
