// The command line's proxy script as a user meets it: the program's `get` with settings that name a proxy
// script, which names a real proxy on this computer; and a script that cannot be read, told on the error
// output while the download goes on without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/tests/run_support.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"
#include "testing/nginx_server.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/tinyproxy_server.hpp"

namespace kzo::cli {
namespace {

namespace fs = std::filesystem;

class ProxyScriptAtStart : public test::ProgramCliTest {
  protected:
    ProxyScriptAtStart() : ProgramCliTest("pac-start") {}

    // Stores the address just as given, blanks included, so any trimming is the program's own
    // work. Call it before `run`, whose child reads the settings from the data folder.
    void use_script(const std::string& address) {
        model::Settings settings;
        settings.proxy_mode = 2;
        settings.proxy_script = address;
        auto written = kzo::testing::write_list_in(data_.path(), settings);
        ASSERT_TRUE(written) << written.error();
    }
};

// Here the script is a file on disk, named by its path and not by a web address.
TEST_F(ProxyScriptAtStart, GetGoesThroughTheProxyTheScriptNames) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_WITHOUT_TINYPROXY();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    auto proxy = kzo::testing::TinyproxyServer::start();
    ASSERT_TRUE(proxy) << proxy.error();
    const std::string body(64 * 1024, 'q');
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "through.bin", body));
    const fs::path script = home_.path() / "proxy.pac";
    // The script sends every address to the proxy, so one download is enough to prove it was used.
    // It needs the proxy's port, so the proxy has to be running first.
    ASSERT_TRUE(
        platform::write_text_file(script, "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:" +
                                              std::to_string(proxy->port()) + "\"; }\n"));
    // Blanks around the address are no part of it.
    use_script("  " + script.string() + " ");

    // The downloads get a folder of their own, apart from the script in the home folder.
    fs::create_directories(home_.path() / "got");
    const fs::path dest = home_.path() / "got" / "through.bin";
    test::CliRun r = run({"get", nginx->url("/through.bin"), "-o", dest.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(platform::read_file(dest).value_or(""), body);
    // Looks for the failure message alone, so other text on the error output doesn't fail the
    // test.
    EXPECT_EQ(r.err.find("couldn't be fetched"), std::string::npos) << r.err;
    EXPECT_NE(proxy->log().find("/through.bin"), std::string::npos) << proxy->log();
}

TEST_F(ProxyScriptAtStart, AScriptThatCannotBeReadIsToldAndTheDownloadGoesOn) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "direct.bin", "direct"));
    // `what` names the case in failure messages and also forms the name of its download, as in "a
    // missing file.bin", so no case writes over another's file. `told` says whether the error
    // output must carry the message.
    struct Case {
        const char* what;
        std::string address;
        bool told;
    };
    fs::create_directories(home_.path() / "direct");
    // The first two fail in different ways, one on the disk and one with the server's 404; the
    // blank address stands for no script at all.
    const Case cases[] = {
        {"a missing file", (home_.path() / "missing.pac").string(), true},
        {"a page that is not there", nginx->url("/missing.pac"), true},
        {"a blank address", "  ", false},
    };
    for (const Case& c : cases) {
        // Has to come before each run, since every child starts from the settings last written.
        use_script(c.address);
        const fs::path dest = home_.path() / "direct" / (std::string(c.what) + ".bin");
        test::CliRun r = run({"get", nginx->url("/direct.bin"), "-o", dest.string()});
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.out << r.err;
        EXPECT_EQ(platform::read_file(dest).value_or(""), "direct") << c.what;
        // The message shows the address without its blanks. For the blank case the trimmed address
        // is empty, which leaves two spaces in a row in this text.
        const std::string told = "The automatic proxy configuration script " +
                                 std::string(platform::trim_unicode_space(c.address)) +
                                 " couldn't be fetched (";
        // Compares two truth values, so the one line covers both the cases that must be told and
        // the one that must not.
        EXPECT_EQ(r.err.find(told) != std::string::npos, c.told) << c.what << ": " << r.err;
        // The blank case is checked again with a shorter phrase that holds no address, so a
        // message that spells the address another way is caught too.
        if (c.told)
            EXPECT_NE(r.err.find("): the system's proxy settings are used\n"), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find("couldn't be fetched"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace kzo::cli
