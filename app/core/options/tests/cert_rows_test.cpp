// The allowed certificates as their list shows them, and taking one off.

#include <gtest/gtest.h>

#include <string>

#include "app/core/view/options.hpp"

namespace kzo::app {
namespace {

using model::CertProblem;

// Port 443 is left out after the host, other ports follow a colon. The fingerprint is upper-cased
// and cut into pairs from the left, so "abc" gives "AB:C" with the odd digit alone at the end, and
// an empty one stays empty.
TEST(CertRows, SitePortReasonAndFingerprintShowAsStored) {
    struct Case {
        model::AllowedCert cert;
        CertRow row;
    } cases[] = {
        {{"a.example", 443, "ab12cd", CertProblem::Expired}, {"a.example", "Expired", "AB:12:CD"}},
        {{"a.example", 8443, "abc", CertProblem::Untrusted}, {"a.example:8443", "Not trusted", "AB:C"}},
        {{"b.example", 1, "", CertProblem::WrongName}, {"b.example:1", "Wrong name", ""}},
        {{"r.example", 443, "00", CertProblem::Revoked}, {"r.example", "Revoked", "00"}},
        {{"w.example", 443, "ff", CertProblem::NotForWebsites}, {"w.example", "Not for websites", "FF"}},
        {{"o.example", 443, "ee", CertProblem::Other}, {"o.example", "Other", "EE"}},
        {{"n.example", 443, "dd", CertProblem::NotYetValid}, {"n.example", "Not yet valid", "DD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cert.host);
        EXPECT_EQ(cert_rows({c.cert}), std::vector<CertRow>{c.row});
    }
    // 64 digits make 32 pairs with 31 colons between them, 95 characters in all.
    const std::string print = fingerprint_text(std::string(64, 'a'));
    EXPECT_EQ(print.size(), 64u + 31u);
    EXPECT_EQ(print.substr(0, 6), "AA:AA:");
    EXPECT_TRUE(cert_rows({}).empty());
}

// The list is changed in place, and the result tells whether an entry went.
TEST(CertRows, RemoveTakesOnlyASelectedEntryInsideTheList) {
    std::vector<model::AllowedCert> certs{{"a", 443, "1", CertProblem::Other},
                                          {"b", 443, "2", CertProblem::Other}};
    EXPECT_FALSE(remove_cert(certs, std::nullopt));
    // Two entries have the places 0 and 1, so 2 is the first place past the end.
    EXPECT_FALSE(remove_cert(certs, 2));
    EXPECT_EQ(certs.size(), 2u);
    EXPECT_TRUE(remove_cert(certs, 1));
    ASSERT_EQ(certs.size(), 1u);
    EXPECT_EQ(certs[0].host, "a");
}

}  // namespace
}  // namespace kzo::app
