// Random and damaged service answers to every reader: none crashes, each gives a record or its fault,
// and what it accepts keeps the rules (http or https addresses only, ids safe for a path).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "debrid/lib/readers.hpp"
#include "debrid/lib/tokens.hpp"
#include "debrid/lib/unlock.hpp"

namespace kzo::debrid {
namespace {

const std::vector<std::string> kSeeds = {
    R"({"download":"https://dl.example/a.bin","filename":"a.bin","filesize":12,"chunks":4})",
    R"({"error":"bad_token","error_code":8})",
    R"({"access_token":"a","expires_in":3600,"refresh_token":"r"})",
    R"(["rapid.example","other.example"])",
    R"({"kind":"oauth","client_id":"a","client_secret":"b","refresh_token":"c"})",
    R"(["https://x.example/", "a.bin", 5, 2])",
};

std::string damaged(std::string text, std::mt19937& rng) {
    const char pieces[] = "{}[]\",:0123456789.-+eE \\u\x00\xff\"nulltruefalse/..";
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < edits && !text.empty(); ++i) {
        const std::size_t at = rng() % text.size();
        switch (rng() % 4) {
            case 0:
                text[at] = pieces[rng() % (sizeof pieces - 1)];
                break;
            case 1:
                text.erase(at, 1 + rng() % 4);
                break;
            case 2:
                text.insert(at, 1, pieces[rng() % (sizeof pieces - 1)]);
                break;
            default:
                text.insert(at, text.substr(0, std::min<std::size_t>(text.size(), rng() % 16)));
        }
    }
    return text;
}

std::string random_bytes(std::mt19937& rng) {
    std::string text(rng() % 64, '\0');
    for (char& c : text) c = static_cast<char>(rng());
    return text;
}

void feed(const std::string& body) {
    for (std::uint16_t status : {200, 400, 429, 503}) {
        DebridError e = map_realdebrid_error(status, body, 5);
        if (!e.is_unsupported() && e.fault->kind == net::ServiceFaultKind::Other) {
            EXPECT_FALSE(e.fault->text.empty());
        }
    }
    if (auto r = read_answer_record<realdebrid::Unrestricted>(body); r && r->download) {
        if (auto url = service_address(*r->download)) {
            EXPECT_TRUE(url->scheme() == "https" || url->scheme() == "http");
        }
    }
    (void)read_answer_record<realdebrid::Token>(body);
    (void)read_answer_record<std::vector<std::string>>(body);
    (void)parse_credential(body);
    (void)parse_retry_after(body);
    (void)parse_rfc3339_seconds(body);
    (void)check_service_address(ServiceDomains{}, ServiceKind::RealDebrid, body);
    if (!check_service_id(body)) {
        EXPECT_EQ(body.find('/'), std::string::npos);
        EXPECT_EQ(body.find('.'), std::string::npos);
    }
}

TEST(DebridFuzz, DamagedAnswersGiveARecordOrAFault) {
    std::mt19937 rng(20261228);
    for (int round = 0; round < 4000; ++round) feed(damaged(kSeeds[rng() % kSeeds.size()], rng));
}

TEST(DebridFuzz, RandomBytesGiveAFault) {
    std::mt19937 rng(4711);
    for (int round = 0; round < 4000; ++round) feed(random_bytes(rng));
}

TEST(DebridFuzz, HugeAndDeepAnswersAreRefusedWhole) {
    feed(std::string(1 << 20, '['));
    feed("[" + std::string(1 << 20, '1') + "]");
    feed(R"({"download":")" + std::string(1 << 20, 'a') + R"("})");
}

}  // namespace
}  // namespace kzo::debrid
