// A download whose proxy setting gives no route (a typed proxy that cannot be read, a proxy script that
// fails, an HTTP proxy for FTP) ends before any connection with the proxy choice's own refusal: logged in
// English as it always was, shown in the interface language of the moment, and not tried again.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/failure/failure_texts.hpp"
#include "engine/net/proxy/pac_run.hpp"
#include "engine/task/tests/download_fixture.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"

namespace kzo::engine {
namespace {

using namespace test;

std::size_t german() {
    const auto& table = i18n::language_table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table.code_of(i) == "de") return i;
    ADD_FAILURE() << "no German in the language table";
    return i18n::kEnglishIndex;
}

net::ProxyConfig typed(std::string address) {
    return net::ManualProxy{std::move(address), std::nullopt, "", true, true};
}

net::ProxyConfig script(std::string text) {
    return net::PacScript{std::make_shared<const std::string>(std::move(text))};
}

class ProxyRefusalTest : public ServedDownloadTest {
  protected:
    void SetUp() override {
        ServedDownloadTest::SetUp();
        net::use_pac_runner(std::filesystem::path(KZO_BIN_DIR) / "kivodownloadmanager-pac");
    }
    void TearDown() override {
        net::use_pac_runner(std::nullopt);
        i18n::set_active_language(i18n::kEnglishIndex);
    }
};

TEST_F(ProxyRefusalTest, TheRefusalIsLoggedInEnglishAndShownInTheLanguageOfTheMoment) {
    struct Case {
        const char* name;
        net::ProxyConfig proxy;
        bool ftp = false;
        bool browser_like = false;
        std::string log;
        std::string english;
        std::string shown;  // in German
    };
    const Case cases[] = {
        {"an unreadable typed proxy", typed("gopher://p.example:70"), false, false,
         "cannot connect to the server (proxy address: unsupported proxy scheme \"gopher\")",
         "cannot connect to the server (The proxy address can't be read)",
         "keine Verbindung zum Server möglich (Die Proxy-Adresse kann nicht gelesen werden)"},
        {"the same through the browser-like client", typed("gopher://p.example:70"), false, true,
         "cannot connect to the server (proxy address: unsupported proxy scheme \"gopher\")",
         "cannot connect to the server (The proxy address can't be read)",
         "keine Verbindung zum Server möglich (Die Proxy-Adresse kann nicht gelesen werden)"},
        {"a script that throws", script("function FindProxyForURL(u, h) { throw new Error('boom'); }"), false,
         false, "cannot connect to the server (proxy script: Error: boom)",
         "cannot connect to the server (The proxy script failed: Error: boom)",
         "keine Verbindung zum Server möglich (Das Proxy-Skript ist fehlgeschlagen: Error: boom)"},
        {"a script without its function", script("var answer = 'DIRECT';"), false, false,
         "cannot connect to the server (proxy script: the script has no FindProxyForURL)",
         "cannot connect to the server (The proxy script has no FindProxyForURL function)",
         "keine Verbindung zum Server möglich (Das Proxy-Skript enthält keine Funktion FindProxyForURL)"},
        {"an HTTP proxy for FTP", typed("http://127.0.0.1:9"), true, false,
         "cannot connect to the server (an http proxy cannot carry FTP)",
         "cannot connect to the server (The chosen proxy can't carry FTP connections)",
         "keine Verbindung zum Server möglich (Der gewählte Proxy kann keine FTP-Verbindungen übertragen)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = quick_options();
        options.retry_limit = 3;
        options.browser_like = c.browser_like;
        options.connection.proxy = c.proxy;
        const auto dest = dir.path() / "f.bin";
        // Nothing listens for FTP here: the refusal comes before any connection.
        const std::string address = c.ftp ? "ftp://127.0.0.1:9/f.bin" : server->url("/f");
        auto handle = spawn_download(runtime, target_for(address, dest), options);
        const auto result = wait_for(runtime, handle);
        ASSERT_FALSE(result);
        EXPECT_EQ(failure_log_text(result.error()), c.log);
        i18n::set_active_language(german());
        EXPECT_EQ(failure_text(result.error()), c.shown);
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(failure_text(result.error()), c.english);
        for (const auto& line : log_texts(handle))
            EXPECT_EQ(line.find("retrying"), std::string::npos) << "the same setting refuses again: " << line;
        EXPECT_EQ(server->hits("/f"), 0u) << "nothing went around the proxy";
        EXPECT_FALSE(std::filesystem::exists(dest));
    }
}

}  // namespace
}  // namespace kzo::engine
