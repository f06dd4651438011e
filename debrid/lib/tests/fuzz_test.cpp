// Random and damaged service answers to every reader: none crashes, each gives a record or its fault,
// and what it accepts keeps the rules (http or https addresses only, ids safe for a path).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "debrid/lib/alldebrid.hpp"
#include "debrid/lib/facts.hpp"
#include "debrid/lib/megadebrid.hpp"
#include "debrid/lib/premiumize.hpp"
#include "debrid/lib/readers.hpp"
#include "debrid/lib/tokens.hpp"
#include "debrid/lib/torbox.hpp"
#include "debrid/lib/unlock.hpp"
#include "debrid/torrents/records.hpp"
#include "debrid/torrents/transfer.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/failure/records.hpp"

namespace kzo::debrid {
namespace {

// Answers shaped like those of the different services. Damage to them often leaves enough
// structure to get past the outer reader and reach the field checks, which random bytes rarely do.
// The list must not be empty, because its size is used as a divisor when a seed is picked.
const std::vector<std::string> kSeeds = {
    R"({"download":"https://dl.example/a.bin","filename":"a.bin","filesize":12,"chunks":4})",
    R"({"error":"bad_token","error_code":8})",
    R"({"access_token":"a","expires_in":3600,"refresh_token":"r"})",
    R"(["rapid.example","other.example"])",
    R"({"kind":"oauth","client_id":"a","client_secret":"b","refresh_token":"c"})",
    R"(["https://x.example/", "a.bin", 5, 2])",
    R"({"status":"success","data":{"link":"https://d.example/x","delayed":3,"filesize":9}})",
    R"({"status":"error","error":{"code":"LINK_DOWN","message":"gone"}})",
    R"({"filename":"Show","status":"downloaded","progress":37.5,"files":[{"id":1,"path":"/Show/a/b.mkv",)"
    R"("bytes":9,"selected":1}],"links":["https://d.example/1"]})",
    R"({"status":"success","data":{"magnets":[{"filename":"S","statusCode":4,"size":9,"downloaded":3}]}})",
    R"({"status":"success","data":{"magnets":[{"files":[{"n":"A","e":[{"n":"b.mkv","s":4,"l":"https://x/1"}]}]}]}})",
    R"({"status":"success","transfers":[{"id":"p1","status":"finished","progress":0.5,"folder_id":"f"}]})",
    R"({"status":"success","content":[{"name":"x","size":3,"link":"https://x/2","id":"i","type":"file"}]})",
    R"({"status":"success","content":[{"path":"a/b.bin","link":"https://d.example/b","size":3}]})",
    R"({"status":"success","directdl":["a.example"],"aliases":{"a.example":["b.example"]}})",
    R"({"success":true,"detail":"","data":{"id":4,"download_state":"downloading","progress":0.5,)"
    R"("files":[{"id":1,"name":"x/y.bin","short_name":"y.bin","size":7}]}})",
    R"({"success":false,"error":"BAD_TOKEN","detail":"no"})",
    R"({"response_code":"ok","response_text":"","debridLink":""https://d.example/m"","token":"t",)"
    R"("vip_end":"1700000000","hosters":[{"domains":["m.example"]}]})",
};

// Makes one to six small edits at random places: overwrite a byte, erase up to four, insert one,
// or copy a piece of the text into itself. It stops once the text is empty, since a position can't
// be drawn from zero bytes.
std::string damaged(std::string text, std::mt19937& rng) {
    // The list holds a zero byte in its middle. The draws below use sizeof less the closing
    // terminator, so the pieces behind that zero byte are drawn as well, where a string length
    // would stop at it.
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
                // Copies up to 15 bytes from the front of the text to the chosen place, which
                // yields doubled keys and nested openings.
                text.insert(at, text.substr(0, std::min<std::size_t>(text.size(), rng() % 16)));
        }
    }
    return text;
}

// Gives 0 to 63 bytes, and the cast keeps the low eight bits of each draw, so zero bytes and
// invalid UTF-8 occur too.
std::string random_bytes(std::mt19937& rng) {
    std::string text(rng() % 64, '\0');
    for (char& c : text) c = static_cast<char>(rng());
    return text;
}

// Passes one body through the readers of the different services. Most results are dropped, because
// getting through the call without a crash is the check there. The expectations cover what a
// reader accepted, which has to hold for damaged input as well.
void feed(const std::string& body) {
    for (std::uint16_t status : {200, 400, 429, 503}) {
        DebridError e = map_realdebrid_error(status, body, 5);
        // The unsupported case has to be ruled out first, because the fault is read only for the
        // other errors.
        if (!e.is_unsupported() && e.fault->kind == engine::ServiceFaultKind::Other) {
            EXPECT_FALSE(engine::fmt_service_fault(*e.fault).empty());
        }
    }
    // The record takes the download as plain text, and service_address then decides whether it is
    // usable. Only http and https may get through.
    if (auto r = read_answer_record<realdebrid::Unrestricted>(body); r && r->download) {
        if (auto url = service_address(*r->download)) {
            EXPECT_TRUE(url->scheme() == "https" || url->scheme() == "http");
        }
    }
    // The same body is read under a success, a rate limit and a gateway error, so the readers'
    // handling of the status is exercised along with the parsing.
    for (std::uint16_t status : {200, 429, 502}) {
        ServiceAnswer answer{body, status, std::nullopt};
        if (auto unlocked = read_alldebrid_answer<alldebrid::Unlock>(answer); unlocked && unlocked->delayed)
            (void)std::to_string(*unlocked->delayed);
        (void)read_alldebrid_answer<alldebrid::Delayed>(answer);
        (void)read_alldebrid_answer<alldebrid::UserData>(answer);
        (void)read_premiumize_answer<premiumize::DirectDl>(answer);
        if (auto services = read_premiumize_answer<premiumize::Services>(answer))
            (void)premiumize_host_names(*services);
        (void)read_premiumize_answer<premiumize::Account>(answer);
        // TorBox answers are read in two steps: the envelope first, then the item from its data.
        if (auto data = read_torbox_answer(answer)) {
            if (auto item = json::Codec<torbox::Item>::read(*data, json::ReadOptions{})) {
                const torbox::State state = tb_transfer_state(*item);
                if (const auto* waiting = std::get_if<torbox::Waiting>(&state)) {
                    // The fraction must stay between 0 and 1 whatever number was sent. One
                    // inserted byte turns the seed's 0.5 into 90.5 or -0.5. A NaN would fail both
                    // comparisons.
                    EXPECT_GE(waiting->fraction, 0.0f);
                    EXPECT_LE(waiting->fraction, 1.0f);
                    (void)torbox_wait_text(*waiting);
                }
            }
        }
        if (auto link = read_md_answer<megadebrid::Link>(answer)) (void)service_address(link->debridLink);
        if (auto connected = read_md_answer<megadebrid::Connected>(answer))
            (void)lenient_i64(connected->vip_end);
        (void)read_md_answer<megadebrid::Hosters>(answer);
        if (auto magnets = read_alldebrid_answer<alldebrid::Magnets>(answer))
            (void)alldebrid::read_magnets(magnets->magnets);
        (void)read_alldebrid_answer<alldebrid::Uploaded>(answer);
        (void)read_alldebrid_answer<alldebrid::Files>(answer);
        (void)read_premiumize_answer<premiumize::List>(answer);
        (void)read_premiumize_answer<premiumize::Folder>(answer);
        (void)read_item_answer(answer);
        (void)read_created_answer(answer);
    }
    if (auto info = read_answer_record<realdebrid::RdInfo>(body)) {
        (void)rd_file_selection(*info, std::nullopt);
        (void)rd_file_selection(*info, std::vector<std::string>{"a/b.mkv", body});
    }
    // A listed name never leads out of the transfer's folder.
    if (auto path = safe_relative_path(body)) {
        EXPECT_TRUE(path->is_relative()) << body;
        // The comparison is by whole path pieces, so a name such as "a..b" is fine and only a
        // piece that is exactly ".." fails.
        for (const auto& piece : *path) EXPECT_NE(piece, "..") << body;
    }
    (void)file_path_in_transfer(body, true, "Show");
    (void)read_answer_record<realdebrid::Token>(body);
    (void)read_answer_record<std::vector<std::string>>(body);
    (void)parse_credential(body);
    (void)parse_retry_after(body);
    (void)parse_rfc3339_seconds(body);
    (void)check_service_address(ServiceDomains{}, ServiceKind::RealDebrid, body);
    // No refusal means the id was accepted, and then it must hold neither a slash nor a dot.
    if (!check_service_id(body)) {
        EXPECT_EQ(body.find('/'), std::string::npos);
        EXPECT_EQ(body.find('.'), std::string::npos);
    }
}

TEST(DebridFuzz, DamagedAnswersGiveARecordOrAFault) {
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // round comes back with the same input on the next run.
    std::mt19937 rng(20261228);
    for (int round = 0; round < 4000; ++round) feed(damaged(kSeeds[rng() % kSeeds.size()], rng));
}

TEST(DebridFuzz, RandomBytesGiveAFault) {
    std::mt19937 rng(4711);
    for (int round = 0; round < 4000; ++round) feed(random_bytes(rng));
}

// The bodies are a million opening brackets, a number of a million digits, and a well-formed
// record whose download is a million letters. A recursive reader without a depth limit would run
// out of stack on the first.
TEST(DebridFuzz, HugeAndDeepAnswersAreRefusedWhole) {
    feed(std::string(1 << 20, '['));
    feed("[" + std::string(1 << 20, '1') + "]");
    feed(R"({"download":")" + std::string(1 << 20, 'a') + R"("})");
}

}  // namespace
}  // namespace kzo::debrid
