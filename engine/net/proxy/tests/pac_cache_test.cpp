#include "engine/net/proxy/pac_cache.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace kzo::net {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kRunner = std::filesystem::path(KZO_BIN_DIR) / "kivodownloadmanager-pac";

// Records what the script looked up: that is how the tests see whether (and with what) it ran.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> asked;

    PacRunOptions options() {
        PacRunOptions out;
        out.runner = kRunner;
        out.my_addresses = [] { return std::vector<std::string>{"192.0.2.55"}; };
        out.resolve = [this](const std::string& host) {
            std::lock_guard lock(mutex);
            asked.push_back(host);
            return std::vector<std::string>{};
        };
        return out;
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        return std::exchange(asked, {});
    }
};

std::shared_ptr<const std::string> script(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

const auto kEcho = script(
    "function FindProxyForURL(url, host) { dnsResolve(url); dnsResolve(host); return 'PROXY p.example:1; "
    "DIRECT'; }");

TEST(PacCache, AnswersRepeatedQuestionsWithoutRunning) {
    Recorder recorder;
    PacCache cache;
    const auto first = pac_find_proxy(kEcho, "http://a.example/x?y", recorder.options(), cache);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, (std::vector<PacChoice>{PacProxy{"http://p.example:1"}, PacDirect{}}));
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"http://a.example/x?y", "a.example"}));

    const auto again = pac_find_proxy(kEcho, "http://a.example/x?y", recorder.options(), cache);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
    EXPECT_TRUE(recorder.take().empty());

    // Another script text is another entry.
    const auto other = script(*kEcho + "\n// changed");
    ASSERT_TRUE(pac_find_proxy(other, "http://a.example/x?y", recorder.options(), cache));
    EXPECT_EQ(recorder.take().size(), 2u);
}

TEST(PacCache, HttpsAddressesAreCutToServerAndShareOneEntry) {
    Recorder recorder;
    PacCache cache;
    ASSERT_TRUE(pac_find_proxy(kEcho, "https://Files.Example:8443/a/b?q=1#f", recorder.options(), cache));
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"https://files.example:8443/", "files.example"}));
    ASSERT_TRUE(pac_find_proxy(kEcho, "https://files.example:8443/other", recorder.options(), cache));
    EXPECT_TRUE(recorder.take().empty());
    // Another port is another server.
    ASSERT_TRUE(pac_find_proxy(kEcho, "https://files.example/other", recorder.options(), cache));
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"https://files.example/", "files.example"}));
}

TEST(PacCache, EntriesExpireAndClear) {
    Recorder recorder;
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    PacCache cache(10s, [&] { return now; });
    ASSERT_TRUE(pac_find_proxy(kEcho, "http://a.example/", recorder.options(), cache));
    EXPECT_EQ(recorder.take().size(), 2u);
    now += 9s;
    ASSERT_TRUE(pac_find_proxy(kEcho, "http://a.example/", recorder.options(), cache));
    EXPECT_TRUE(recorder.take().empty());
    now += 1s;
    ASSERT_TRUE(pac_find_proxy(kEcho, "http://a.example/", recorder.options(), cache));
    EXPECT_EQ(recorder.take().size(), 2u);

    cache.clear();  // as on a network change
    ASSERT_TRUE(pac_find_proxy(kEcho, "http://a.example/", recorder.options(), cache));
    EXPECT_EQ(recorder.take().size(), 2u);
}

TEST(PacCache, FailuresAreNotKept) {
    Recorder recorder;
    PacCache cache;
    const auto failing =
        script("function FindProxyForURL(url, host) { dnsResolve(host); throw new Error('no'); }");
    for (int i = 0; i < 2; ++i) {
        const auto answer = pac_find_proxy(failing, "http://a.example/", recorder.options(), cache);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, PacErrorKind::ScriptFailed);
        EXPECT_EQ(recorder.take().size(), 1u);
    }
    EXPECT_EQ(cache.size(), 0u);
}

TEST(PacCache, NeverHoldsMoreThanItsSize) {
    PacCache cache;
    for (std::size_t i = 0; i <= kPacCacheSize; ++i) {
        cache.store("script", "http://h" + std::to_string(i) + "/", {PacDirect{}});
        ASSERT_LE(cache.size(), kPacCacheSize);
    }
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.find("script", "http://h" + std::to_string(kPacCacheSize) + "/"));
}

TEST(PacCache, QuestionForAddresses) {
    struct Case {
        std::string_view address;
        std::string_view url;
        std::string_view host;
    };
    const std::vector<Case> cases = {
        {"https://A.Example/p", "https://a.example/", "a.example"},
        {"https://[2001:DB8::1]:444/p", "https://[2001:db8::1]:444/", "2001:db8::1"},
        {"http://A.Example/p?q", "http://A.Example/p?q", "a.example"},
        {"ftp://f.example/file", "ftp://f.example/file", "f.example"},
    };
    for (const auto& c : cases) {
        const auto question = pac_question(c.address);
        EXPECT_EQ(question.address, c.url) << c.address;
        EXPECT_EQ(question.host, c.host) << c.address;
    }
}

}  // namespace
}  // namespace kzo::net
