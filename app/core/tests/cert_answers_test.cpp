// The certificate question's answers: Continue once lets that one download through and leaves the settings
// alone; Always stores the certificate for its host, port and problem (lower case, replacing the one allowed
// before, which is then refused again) and never for a problem the engine cannot let through; Cancel leaves
// the download failed; questions go oldest first, and each answer starts the download again as the user's, so
// a new refusal is asked again.

#include "app/core/tick/cert_answers.hpp"

#include <gtest/gtest.h>

#include "app/core/app_core.hpp"
#include "app/core/commands/tests/command_fixture.hpp"
#include "engine/net/http/allowed_cert.hpp"
#include "engine/task/network_options.hpp"

namespace kzo::app {
namespace {

using testing::CommandCore;

// Upper case on purpose, so that the lower-casing done on storing can be seen. `kOtherSha` has no
// letters and can be compared as it is. Both are 64 hex digits, the length of a SHA-256 digest.
constexpr std::string_view kSha = "AB12CD34AB12CD34AB12CD34AB12CD34AB12CD34AB12CD34AB12CD34AB12CD34";
constexpr std::string_view kOtherSha = "0000000000000000000000000000000000000000000000000000000000000001";

net::CertInfo cert(std::string host, std::uint16_t port, std::string_view sha) {
    net::CertInfo info;
    info.host = std::move(host);
    info.port = port;
    info.sha256 = std::string(sha);
    info.self_signed = true;
    return info;
}

// The problem defaults to `Untrusted`, one of those that can be allowed, so a test about answers
// need not name it.
CertQuestion question(std::uint64_t id, net::CertInfo info,
                      net::CertProblem problem = net::CertProblem::Untrusted) {
    CertQuestion q;
    q.info = std::move(info);
    q.problem = problem;
    q.id = id;
    return q;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to `unsigned char` is needed because `std::tolower` is undefined for negative
    // values, which a plain `char` may hold.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

TEST(AllowCertificate, OneEntryPerHostAndPortPinnedToItsDigestAndProblem) {
    using P = net::CertProblem;
    std::vector<model::AllowedCert> allowed;
    EXPECT_TRUE(allow_certificate(allowed, cert("Files.Example.TEST", 8443, kSha), P::Untrusted));
    ASSERT_EQ(allowed.size(), 1u);
    EXPECT_EQ(allowed[0],
              (model::AllowedCert{"files.example.test", 8443, lower(kSha), model::CertProblem::Untrusted}));

    // Another port is another site, another problem another allowance; the same host (in any case), port
    // and problem replace the entry.
    EXPECT_TRUE(allow_certificate(allowed, cert("files.example.test", 443, kSha), P::Untrusted));
    EXPECT_TRUE(allow_certificate(allowed, cert("files.example.test", 8443, kSha), P::Expired));
    // The fourth call matches the first entry in host, port and problem, so it replaces it and the
    // count is 3, not 4. The new entry goes to the end, and those for port 443 and for `Expired`
    // stay.
    EXPECT_TRUE(allow_certificate(allowed, cert("FILES.example.test", 8443, kOtherSha), P::Untrusted));
    ASSERT_EQ(allowed.size(), 3u);
    EXPECT_EQ(allowed.back().sha256, kOtherSha) << "the newest at the end";
    model::Settings s;
    s.allowed_certs = allowed;
    // The stored entries are turned into the engine's own form and put to the engine's check, so
    // the test covers the conversion as well as the list.
    const auto engine_list = engine::allowed_certs_from(s);
    EXPECT_TRUE(
        net::is_allowed_certificate(engine_list, "files.example.test", 8443, kOtherSha, P::Untrusted));
    EXPECT_FALSE(net::is_allowed_certificate(engine_list, "files.example.test", 8443, kSha, P::Untrusted))
        << "the replaced certificate is refused again";
    EXPECT_FALSE(
        net::is_allowed_certificate(engine_list, "files.example.test", 8443, kOtherSha, P::WrongName))
        << "allowed only for the problem the user saw";
    EXPECT_FALSE(
        net::is_allowed_certificate(engine_list, "other.example.test", 8443, kOtherSha, P::Untrusted));

    for (P never : {P::Revoked, P::NotForWebsites, P::Other}) {
        SCOPED_TRACE(static_cast<int>(never));
        EXPECT_FALSE(allow_certificate(allowed, cert("bad.example.test", 443, kSha), never));
    }
    EXPECT_FALSE(allow_certificate(allowed, cert("", 443, kSha), P::Untrusted)) << "no host, nothing pinned";
    EXPECT_FALSE(allow_certificate(allowed, cert("x.test", 443, ""), P::Untrusted)) << "no digest";
    // The five refused calls return false and also leave the list as it was, with the three
    // entries from before.
    EXPECT_EQ(allowed.size(), 3u);
}

TEST(CertAnswers, EachAnswerDoesItsOwnThingOldestQuestionFirst) {
    struct Case {
        // `once` stands for an allowance kept in the core for that download, `stored` for an entry
        // in the settings, and `restarted` for the download being begun again. No answer sets both
        // of the first two.
        const char* what;
        CertAnswer answer;
        bool once, stored, restarted;
    } cases[] = {
        {"Continue once", CertAnswer::ContinueOnce, true, false, true},
        {"Always for this site", CertAnswer::Always, false, true, true},
        {"Cancel", CertAnswer::Cancel, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh core for each answer keeps an allowance from one case out of the next.
        CommandCore f;
        // Both downloads exist and have failed before their questions are queued, as a question
        // refers to its download only by id.
        f.add(3, model::DownloadStatus::Error);
        f.add(4, model::DownloadStatus::Error);
        f.core->tick.cert_questions.push_back(question(3, cert("Self.Example.TEST", 8443, kSha)));
        f.core->tick.cert_questions.push_back(question(4, cert("other.example.test", 443, kOtherSha)));
        ASSERT_EQ(current_cert_question(f.core->tick)->id, 3u);
        answer_cert_question(f.core->command_context().starter(), f.core->tick, c.answer);

        // The answered question has left the queue and exactly one is gone: download 4 is now in
        // front, with no allowance of its own.
        ASSERT_NE(current_cert_question(f.core->tick), nullptr);
        EXPECT_EQ(current_cert_question(f.core->tick)->id, 4u) << "the next question waits its turn";
        const auto& once = f.core->commands.starting.cert_allowed_once;
        EXPECT_EQ(once.contains(3), c.once);
        if (c.once) {
            // The one-time allowance is pinned as tightly as a stored one: host and digest in
            // lower case, with the port and the problem.
            EXPECT_EQ(once.at(3), (std::vector<net::AllowedCert>{{"self.example.test", 8443, lower(kSha),
                                                                  net::CertProblem::Untrusted}}));
        }
        EXPECT_FALSE(once.contains(4));
        const auto& stored = f.core->settings->allowed_certs;
        EXPECT_EQ(stored.size(), c.stored ? 1u : 0u);
        if (c.stored) {
            EXPECT_EQ(stored[0].host, "self.example.test");
        }
        EXPECT_EQ(f.core->commands.starting.cert_prompt_ids.contains(3), c.restarted)
            << "a restart is the user's: a new refusal is asked again";
    }
}

TEST(CertAnswers, AnAnswerWithoutAQuestionDoesNothing) {
    CommandCore f;
    // `Always` is the answer that would leave the most behind, a stored entry and a restart, so it
    // is the one tried on an empty queue.
    answer_cert_question(f.core->command_context().starter(), f.core->tick, CertAnswer::Always);
    EXPECT_TRUE(f.core->settings->allowed_certs.empty());
    EXPECT_TRUE(f.core->commands.starting.cert_prompt_ids.empty());
}

}  // namespace
}  // namespace kzo::app
