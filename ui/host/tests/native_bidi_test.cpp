// Window titles rewritten for the desktop: isolates become marks and embeddings, or vanish when nothing
// right to left is in a left-to-right interface.

#include "ui/host/native_bidi.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kzo::ui {
namespace {

// These characters draw nothing, and raw ones could reorder the line around them in an editor,
// hence the escapes.
constexpr const char* kLrm = "\u200e";
constexpr const char* kRlm = "\u200f";
constexpr const char* kLre = "\u202a";
constexpr const char* kRle = "\u202b";
constexpr const char* kPdf = "\u202c";
constexpr const char* kLri = "\u2066";
constexpr const char* kRli = "\u2067";
constexpr const char* kFsi = "\u2068";
constexpr const char* kPdi = "\u2069";
constexpr const char* kShalom = "\u05e9\u05dc\u05d5\u05dd";
constexpr const char* kSalam = "\u0633\u0644\u0627\u0645";

// The constants are plain character pointers, which cannot be joined with +; the list turns each
// into a string first.
std::string cat(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
}

struct Case {
    const char* name;
    bool rtl;
    std::string in;
    std::string want;
};

TEST(NativeBidiText, RewritesIsolatesForTheDesktop) {
    // A rewritten text starts with the interface's mark. An opening isolate becomes the mark of
    // the direction around it plus an embedding; its end becomes PDF plus that same mark. So in
    // English "Save ", LRI, the Hebrew word, PDI becomes LRM, "Save ", LRM, LRE, the word, PDF,
    // LRM. Inside a right-to-left run the surrounding mark is RLM, as the nested cases show. In
    // the FSI case with a nested run, "abc" is passed over and the Hebrew word after it decides,
    // giving RLE.
    const Case cases[] = {
        {"no isolate: unchanged, even right to left", true, cat({"Save ", kShalom}), cat({"Save ", kShalom})},
        {"Latin only in English: marks removed", false, cat({"Save ", kLri, "file", kPdi}), "Save file"},
        {"Hebrew word in English", false, cat({"Save ", kLri, kShalom, kPdi}),
         cat({kLrm, "Save ", kLrm, kLre, kShalom, kPdf, kLrm})},
        {"Latin in Arabic interface starts with RLM", true, cat({kSalam, " ", kLri, "a.zip", kPdi}),
         cat({kRlm, kSalam, " ", kRlm, kLre, "a.zip", kPdf, kRlm})},
        {"Latin-only text in Arabic interface is rebuilt too", true, cat({"x ", kRli, "y", kPdi}),
         cat({kRlm, "x ", kRlm, kRle, "y", kPdf, kRlm})},
        {"unmatched PDI dropped", true, cat({"a", kPdi, "b"}), cat({kRlm, "ab"})},
        {"open run closed at the end", true, cat({"a ", kLri, "b"}),
         cat({kRlm, "a ", kRlm, kLre, "b", kPdf, kRlm})},
        {"FSI takes its first strong character", false, cat({"1 ", kFsi, "2 ", kShalom, kPdi}),
         cat({kLrm, "1 ", kLrm, kRle, "2 ", kShalom, kPdf, kLrm})},
        {"FSI skips nested isolates", false, cat({kFsi, kLri, "abc", kPdi, kShalom, kPdi}),
         cat({kLrm, kLrm, kRle, kRlm, kLre, "abc", kPdf, kRlm, kShalom, kPdf, kLrm})},
        {"FSI without strong character keeps the current direction", true, cat({kFsi, "12", kPdi}),
         cat({kRlm, kRlm, kRle, "12", kPdf, kRlm})},
        {"nested runs closed innermost first", false, cat({kRli, kShalom, kLri, "ab"}),
         cat({kLrm, kLrm, kRle, kShalom, kRlm, kLre, "ab", kPdf, kRlm, kPdf, kLrm})},
        {"line feed repeats the interface mark", false, cat({kRli, kShalom, "\n", "x", kPdi}),
         cat({kLrm, kLrm, kRle, kShalom, "\n", kLrm, "x", kPdf, kLrm})},
    };
    for (const auto& c : cases) EXPECT_EQ(native_bidi_text(c.in, c.rtl), c.want) << c.name;
}

}  // namespace
}  // namespace kzo::ui
