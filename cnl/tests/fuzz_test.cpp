// Random bytes and random damage to valid posts: the form decoder, the link filter and the decryption never
// crash, and what they keep is always an outside web or FTP link as written in the text.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "cnl/links.hpp"
#include "testing/fuzz_input.hpp"

namespace kzo::cnl {
namespace {

using kzo::testing::damaged;
using kzo::testing::random_input;

TEST(CnlFuzz, FormLinksAndDecryptionTakeAnyBytes) {
    std::mt19937 rng(20261228);
    const std::string form =
        "urls=http%3A%2F%2Fa.example%2F1%0D%0Aftp%3A%2F%2F10.0.0.1%2F&package=p&passwords=a%0Ab";
    for (int i = 0; i < 3000; ++i) {
        std::string input = i % 2 ? random_input(rng, 300) : damaged(rng, form);
        auto fields = decode_form(input);
        for (const auto& [name, value] : fields) {
            for (const std::string& link : take_links(value)) {
                EXPECT_FALSE(is_local_link(link)) << link;
                EXPECT_NE(value.find(link), std::string::npos);
            }
        }
        (void)decrypt_cnl_links(input, "return '31323334353637383930616263646566'");
        (void)decrypt_cnl_links("QUJDREVGR0hJSktMTU5PUA==", input);
    }
}

}  // namespace
}  // namespace kzo::cnl
