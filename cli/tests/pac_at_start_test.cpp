// The command line's start fetches the proxy script the settings name, so that `get` goes where it says.
#include <gtest/gtest.h>

#include "app/model/settings.hpp"
#include "cli/tests/run_support.hpp"
#include "platform/fs_helpers.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/tinyproxy_server.hpp"

namespace kzo::cli {
namespace {

namespace fs = std::filesystem;
using test::CliRun;

// Holds the data and home folders of one test. The settings go into the data folder first and
// `run` then starts the program as a child, so the script is fetched by a real start that finds
// them there.
class PacAtStart : public test::ProgramCliTest {
  protected:
    PacAtStart() : ProgramCliTest("pac") {}

    // Has to run before `run`, as the child gets its settings from the data folder. It returns
    // void because gtest's fatal assertions demand that; a failed write ends this helper and marks
    // the test as failed.
    void with_script_setting(const std::string& address) {
        model::Settings s = model::default_settings();
        s.proxy_mode = 2;
        s.proxy_script = address;
        auto written = kzo::testing::write_list_in(data_.path(), s);
        ASSERT_TRUE(written) << written.error();
    }
};

TEST_F(PacAtStart, GetGoesThroughTheProxyTheScriptNames) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_WITHOUT_TINYPROXY();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    auto proxy = kzo::testing::TinyproxyServer::start();
    ASSERT_TRUE(proxy) << proxy.error();
    // Both files hold the same 98304 bytes, so the content shows only that a download is whole,
    // never which way it came.
    const std::string body(96 * 1024, 'p');
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "through.bin", body));
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "direct.bin", body));
    // Only through.bin goes through the proxy, so the proxy's log tells the two apart.
    const std::string script =
        "function FindProxyForURL(url, host) {\n"
        "  if (shExpMatch(url, \"*/through.bin\")) return \"PROXY 127.0.0.1:" +
        std::to_string(proxy->port()) + "\";\n  return \"DIRECT\";\n}\n";
    // The script can be written only now, since it carries the port the proxy got when it started.
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "proxy.pac", script));
    with_script_setting(nginx->url("/proxy.pac"));

    // Each name is a child process of its own, so the script has to take effect on two separate
    // starts.
    for (const char* name : {"through.bin", "direct.bin"}) {
        const fs::path dest = home_.path() / name;
        CliRun r = run({"get", nginx->url(std::string("/") + name), "-o", dest.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        // A script that can't be fetched still ends with status 0, so only an empty error output
        // shows that the fetch worked.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(platform::read_file(dest).value_or(""), body) << name;
    }
    const std::string log = proxy->log();
    EXPECT_NE(log.find("/through.bin"), std::string::npos) << log;
    // Without this check, a program that sent every address to the proxy would pass as well.
    EXPECT_EQ(log.find("/direct.bin"), std::string::npos) << log;
}

TEST_F(PacAtStart, AScriptThatCannotBeFetchedIsSaidAndTheDownloadGoesOn) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string body(32 * 1024, 'd');
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "file.bin", body));
    // Nothing writes this file under the server's root, so nginx answers 404.
    const std::string missing = nginx->url("/missing.pac");
    with_script_setting(missing);
    const fs::path dest = home_.path() / "file.bin";
    CliRun r = run({"get", nginx->url("/file.bin"), "-o", dest.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(platform::read_file(dest).value_or(""), body);
    // The message is checked from both ends: up to the status code here, then from the closing
    // bracket to the line's end. What stands between them is left open.
    const std::string said =
        "The automatic proxy configuration script " + missing + " couldn't be fetched (HTTP 404";
    EXPECT_TRUE(r.err.starts_with(said)) << r.err;
    EXPECT_TRUE(r.err.ends_with("): the system's proxy settings are used\n")) << r.err;

    // A blank script address fetches nothing and says nothing.
    with_script_setting("  ");
    // The settings still ask for a script by mode 2; only the address is blank.
    CliRun blank = run({"get", nginx->url("/file.bin"), "-o", (home_.path() / "again.bin").string()});
    EXPECT_EQ(blank.status, 0) << blank.err;
    EXPECT_EQ(blank.err, "");
}

}  // namespace
}  // namespace kzo::cli
