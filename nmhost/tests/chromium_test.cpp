/*
 * Runs one download the whole way: an unpacked extension in a real headless Chromium messages the
 * registered host, which hands the address to a running program, and the saved file is compared
 * with what nginx served. The order matters: the program must listen and the host be registered
 * before the browser starts. Host, program and browser share folders inside the fixture's
 * temporary home. Where Chromium, nginx, openssl or a fitting folder is missing, the test is
 * skipped.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "nmhost/entry.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/eventually.hpp"
#include "testing/headless_process.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::nmhost {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kChromium = "/usr/bin/chromium";
const std::string kHostProgram = std::string(KZO_BIN_DIR) + "/kivodownloadmanager-nmhost";

// One shell line; its output, or none when it failed.
std::optional<std::string> shell(const std::string& line) {
    platform::ProcessSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", line};
    spec.time_limit = std::chrono::seconds(60);
    auto r = platform::run_process(spec);
    if (!r || !r->succeeded()) return std::nullopt;
    return r->out;
}

// A key of our own fixes the unpacked extension's id: the first 16 bytes of the SHA-256 of the public key,
// each hex digit turned into a letter from a to p.
struct ExtensionKey {
    std::string id;
    std::string public_base64;
};
std::optional<ExtensionKey> make_key(const fs::path& folder) {
    const std::string pem = (folder / "key.pem").string();
    const std::string der = (folder / "key.der").string();
    // Joined by && so that a failure of either command makes the whole line fail, and shell then
    // gives none.
    if (!shell("openssl genrsa -out '" + pem + "' 2048 2>/dev/null && openssl rsa -in '" + pem +
               "' -pubout -outform DER -out '" + der + "' 2>/dev/null"))
        return std::nullopt;
    // With -r the hex digest comes first in the output, so its first 32 characters are the 16
    // bytes the id needs.
    auto digest = shell("openssl dgst -sha256 -r '" + der + "'");
    // -A keeps the base64 on one line; it goes into a JSON string, which can't hold a raw line
    // break.
    auto base64 = shell("openssl base64 -A -in '" + der + "'");
    if (!digest || !base64 || digest->size() < 32) return std::nullopt;
    ExtensionKey key;
    // '0' to '9' become 'a' to 'j', and 'a' to 'f' become 'k' to 'p'. The digits are expected in
    // lower case.
    for (char c : digest->substr(0, 32))
        key.id += static_cast<char>('a' + (c <= '9' ? c - '0' : c - 'a' + 10));
    key.public_base64 = *base64;
    return key;
}

// A service worker that greets the host, then sends it one download.
void write_extension(const fs::path& extension, const ExtensionKey& key, const std::string& url) {
    fs::create_directories(extension);
    ASSERT_TRUE(platform::write_text_file(
        extension / "manifest.json",
        R"({"manifest_version":3,"name":"host test","version":"1.0","key":")" + key.public_base64 +
            R"(","permissions":["nativeMessaging"],"background":{"service_worker":"worker.js"}})"));
    // The download is sent from the callback of the greeting, so the two messages keep their
    // order. It is marked explicit, so the capture rules don't decide over it.
    ASSERT_TRUE(
        platform::write_text_file(extension / "worker.js",
                                  "const host = 'com.kivodownloadmanager.host';\n"
                                  "chrome.runtime.sendNativeMessage(host, {hello: true, v: 'test'}, () => {\n"
                                  "  chrome.runtime.sendNativeMessage(host, {url: '" +
                                      url + "', explicit: true}, () => {});\n});\n"));
}

// The host as the browser starts it. It refuses to register from the system's temporary folder, where this
// checkout may lie; a copy in a folder of its own outside it then stands in, and names the main program built
// here so the hand-off still reaches it. None, and why, when no such folder can be made.
class HostOutsideTemporary {
  public:
    HostOutsideTemporary() {
        // No reason to refuse means the program can be used where it lies. folder_ then stays
        // empty and the destructor removes nothing.
        if (!refuse_temporary_folder(kHostProgram)) {
            path_ = kHostProgram;
            return;
        }
        // mkdtemp writes the real name over the six X's, so it needs a buffer it may change and
        // not a literal.
        std::string pattern = "/var/tmp/kzo-nmhost-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            why_ = "the host refuses to register from here and /var/tmp has no room for a copy";
            return;
        }
        // Set before anything is copied, so the destructor removes the folder even if a later step
        // fails.
        folder_ = pattern;
        const fs::path copy = folder_ / "kivodownloadmanager-nmhost";
        std::error_code ec;
        fs::copy_file(kHostProgram, copy, ec);
        const bool named =
            platform::write_text_file(folder_ / "app-path", std::string(KZO_BIN_DIR) + "/kivodownloadmanager")
                .has_value();
        // path_ is set only when all went well, so a caller can test it for empty and then show
        // why(). The copy's own place is checked again, as the new folder could be refused too.
        if (ec || !named) {
            why_ = "the host's copy could not be made in " + folder_.string();
        } else if (auto refused = refuse_temporary_folder(copy)) {
            why_ = *refused;
        } else {
            path_ = copy;
        }
    }
    ~HostOutsideTemporary() {
        // The form that takes an error code doesn't throw, which a destructor must not do.
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }
    // Two objects with one folder would remove it twice, the first while the other still uses it.
    HostOutsideTemporary(const HostOutsideTemporary&) = delete;
    HostOutsideTemporary& operator=(const HostOutsideTemporary&) = delete;

    const fs::path& path() const { return path_; }
    const std::string& why() const { return why_; }

  private:
    fs::path folder_, path_;
    std::string why_;
};

class ChromiumExtension : public kzo::testing::ServerFixture {
  protected:
    ChromiumExtension() : ServerFixture("nmhost-chromium") {}

    std::vector<platform::EnvChange> host_environment(const std::string& extension_id) {
        std::vector<platform::EnvChange> env;
        for (const std::string& entry : kzo::testing::environment_in(home.path())) {
            // Parted at the first '=', so a value that has one of its own stays whole.
            auto eq = entry.find('=');
            env.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
        }
        // The same data folder as the program's, so that the host finds the running program and
        // leaves its mark where the test looks for it.
        env.push_back({"KZO_DATA_DIR", data.string()});
        env.push_back({"KZO_DOWNLOADS", downloads.string()});
        env.push_back({"KZO_OFFSCREEN", "1"});
        env.push_back({"KZO_TEST_EXTENSION_ID", extension_id});
        return env;
    }
};

TEST_F(ChromiumExtension, SendsOneDownloadThroughTheHost) {
    if (!fs::exists(kChromium)) GTEST_SKIP() << "no " << kChromium;
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string body = kzo::testing::random_bytes(80 * 1024, 3);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "from-chromium.zip", body));
    fs::create_directories(downloads);
    auto program = start_server({}, {"KZO_DOWNLOADS=" + downloads.string()});
    ASSERT_TRUE(program) << program.error();
    // The program has to be reachable before the browser sends anything, or the hand-off would
    // have nowhere to go.
    ASSERT_TRUE(wait_for_endpoint(program->pid())) << program->log();

    auto key = make_key(home.path());
    if (!key) GTEST_SKIP() << "openssl cannot make the extension's key";
    const fs::path extension = home.path() / "extension";
    // An ASSERT inside the helper ends just the helper; this wrapper makes the test stop as well.
    ASSERT_NO_FATAL_FAILURE(write_extension(extension, *key, nginx->url("/from-chromium.zip")));

    // The host registered in the temporary home, trusting the test extension only in this run.
    const HostOutsideTemporary host;
    if (host.path().empty()) GTEST_SKIP() << host.why();
    std::vector<platform::EnvChange> env = host_environment(key->id);
    platform::ProcessSpec reg;
    reg.program = host.path().string();
    reg.args = {"--register"};
    reg.clean_environment = true;
    reg.environment = env;
    auto registered = platform::run_process(reg);
    ASSERT_TRUE(registered && registered->succeeded())
        << (registered ? registered->err : registered.error().text);
    // Registering writes the host's manifest below this folder, and Chromium looks for it in its
    // user data folder, so the same path is passed to the browser below.
    const fs::path profile = home.path() / "config" / "chromium";
    ASSERT_TRUE(fs::exists(profile / "NativeMessagingHosts" / "com.kivodownloadmanager.host.json"));

    platform::ProcessSpec browser;
    browser.program = kChromium;
    // The extension is loaded from the command line. Turning off
    // DisableLoadExtensionCommandLineSwitch keeps --load-extension working in builds that would
    // ignore it.
    browser.args = {"--headless=new",
                    "--no-sandbox",
                    "--disable-gpu",
                    "--no-first-run",
                    "--no-default-browser-check",
                    "--disable-background-networking",
                    "--disable-sync",
                    "--disable-component-update",
                    "--disable-default-apps",
                    "--disable-domain-reliability",
                    "--disable-features=DisableLoadExtensionCommandLineSwitch,MediaRouter,OptimizationHints",
                    "--user-data-dir=" + profile.string(),
                    "--load-extension=" + extension.string(),
                    "--disable-extensions-except=" + extension.string(),
                    "about:blank"};
    browser.clean_environment = true;
    browser.environment = env;
    browser.stdout_mode = platform::OutputMode::Discard;
    browser.stderr_mode = platform::OutputMode::Discard;
    auto running = platform::Process::start(browser);
    ASSERT_TRUE(running) << running.error().text;

    // The host leaves this file once a greeting reaches it. Waiting for it first tells a browser
    // that won't run the extension, a skip, from a download that fails, an error.
    bool greeted = kzo::testing::eventually([&] { return fs::exists(data / "extension-seen"); }, 60s, 100ms);
    if (!greeted) {
        // Ended by hand here, because the skip returns from the test before the kill at its end.
        running->kill();
        GTEST_SKIP()
            << "Chromium did not run the unpacked extension headless here (no greeting reached the host)";
    }
    // Compares the whole content, so a file still being written doesn't pass; a missing file reads
    // as empty and is tried again until the time is up.
    EXPECT_TRUE(kzo::testing::eventually(
        [&] { return platform::read_file(downloads / "from-chromium.zip").value_or("") == body; }, 60s,
        100ms))
        << program->log();
    running->kill();
}

}  // namespace
}  // namespace kzo::nmhost
