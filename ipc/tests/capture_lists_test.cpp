/*
 * Pins down the text rules for two kinds of stored list: file types matched against a name's
 * extension, and site entries matched against a host. The functions under test take text and
 * return a verdict, the split words or the new text of the list. Tables of inputs hold the edge
 * cases, and a failing row prints its own inputs, so a new rule is one more row.
 */
#include "ipc/capture_lists.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace kzo::ipc;

namespace {

// The type is the text after the last dot, compared without regard to case, so archive.tar.gz is a
// GZ and not a TAR. A star stands for zero or more further characters: R1* takes R1, r10 and R19
// but not R2. Without a star the whole extension must match, so ex misses EXE.
TEST(TypeList, MatchesExtensionsAndPrefixPatterns) {
    struct Case {
        const char* list;
        const char* name;
        bool expect;
    };
    const Case cases[] = {
        {"R1*", "a.R1", true},
        {"R1*", "a.r10", true},
        {"R1*", "a.R19", true},
        {"R1*", "a.R2", false},
        {"r0*", "part.R00", true},
        {"00*", "film.001", true},
        {"*", "name.", true},  // a lone star covers the empty extension
        {"*", "no-dot-at-all", false},
        {"ZIP *", "README", false},
        {"GZ", "archive.tar.gz", true},
        {"TAR", "archive.tar.gz", false},
        {"exe", "Setup.EXE", true},
        {"ex", "Setup.EXE", false},
        {"EXE", "setup.exe.part", false},
        {"", "a.zip", false},
        {"  zip\t\n7z\u3000rar ", "a.RAR", true},  // any Unicode white space separates
        {"zip\u00a0rar", "a.rar", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(type_list_matches(c.list, c.name), c.expect) << c.list << " / " << c.name;
}

TEST(TypeList, BuiltInListsHaveTheirSizes) {
    // Entry count and byte length are checked together, so a changed separator shows up as well as
    // a lost word.
    EXPECT_EQ(list_entries(kBuiltInTypeList).size(), 291u);
    EXPECT_EQ(kBuiltInTypeList.size(), 1323u);
    EXPECT_EQ(list_entries(kFirstDefaultTypeList).size(), 53u);
    EXPECT_EQ(kFirstDefaultTypeList.size(), 209u);
    EXPECT_EQ(list_entries(kSecondDefaultTypeList).size(), 54u);
    EXPECT_EQ(kSecondDefaultTypeList.size(), 217u);
    EXPECT_EQ(list_entries(kThirdDefaultTypeList).size(), 71u);
    EXPECT_EQ(kThirdDefaultTypeList.size(), 301u);
    for (auto entry : list_entries(kThirdDefaultTypeList))
        EXPECT_NE(std::string(kBuiltInTypeList).find(std::string(entry)), std::string::npos) << entry;
}

TEST(TypeList, WordsAreUpperCasedInOrder) {
    EXPECT_EQ(type_list_words(" zip  r0*\tExe "), (std::vector<std::string>{"ZIP", "R0*", "EXE"}));
    EXPECT_TRUE(type_list_words(" \n ").empty());
}

// The lists compare as sets of words: order, case, spacing and repeats drop out, while one word
// too few or too many makes the answer false.
TEST(TypeList, EarlierDefaultsAreRecognisedWhateverTheirCaseOrder) {
    std::string second(kSecondDefaultTypeList);
    std::string shuffled;
    auto words = type_list_words(second);
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
        std::string w = *it;
        // tolower is undefined for a negative char, hence the step through unsigned char.
        for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        shuffled += w + "  \n";
    }
    shuffled += "zip";  // a repeat does not count
    EXPECT_TRUE(is_earlier_default_type_list(shuffled));
    EXPECT_TRUE(is_earlier_default_type_list(kFirstDefaultTypeList));
    EXPECT_TRUE(is_earlier_default_type_list(kThirdDefaultTypeList));

    std::string one_less = second.substr(second.find(' ') + 1);  // 3GP left out
    EXPECT_FALSE(is_earlier_default_type_list(one_less));
    EXPECT_FALSE(is_earlier_default_type_list(second + " DOCX"));
    EXPECT_FALSE(is_earlier_default_type_list(kBuiltInTypeList));
    EXPECT_FALSE(is_earlier_default_type_list(""));
}

// The user's list decides, except for types that the newer built-in list brought in: DOCX is
// refused though the user wrote it. A star alone offers nothing, yet it does not spoil a ZIP
// written beside it.
TEST(ClipboardType, NewerBuiltInTypesAndALoneStarAreNeverOffered) {
    struct Case {
        const char* auto_types;
        const char* name;
        bool expect;
    };
    const Case cases[] = {
        {"DOCX ZIP", "report.docx", false},  // only the newer built-in list knows DOCX
        {"DOCX ZIP", "files.zip", true},
        {"*", "files.zip", false},
        {"* ZIP", "files.zip", true},
        {"Z*", "files.zip", true},
        {"ZIP", "page.html", false},
        {"HTML", "page.html", true},  // in no built-in list: the user's list decides
        {"ZIP", "nodot", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clipboard_type_offered(c.auto_types, c.name), c.expect) << c.auto_types << " / " << c.name;
}

// The wildcard covers example.com itself and hosts at any depth below it, but the match must start
// at a dot, so badexample.com stays out. A scheme and a path in the entry are ignored; a port is
// not.
TEST(SiteEntry, CoversHostsByNameOrWildcard) {
    struct Case {
        const char* host;
        const char* entry;
        bool expect;
    };
    const Case cases[] = {
        {"example.com", "example.com", true},
        {"example.com", " EXAMPLE.com ", true},
        {"www.example.com", "example.com", false},
        {"example.com", "*.example.com", true},
        {"a.b.example.com", "*.example.com", true},
        {"badexample.com", "*.example.com", false},
        {"example.com", "https://example.com/some/path", true},
        {"example.com", "ftp://*.example.com/x", true},
        {"example.com", "example.com:8080", false},
        {"example.com", "", false},
        {"example.com", "*.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(site_entry_covers_host(c.host, c.entry), c.expect) << c.host << " / " << c.entry;
}

// An added host is trimmed and lower-cased, and the list is joined anew with single spaces. When
// the host is invalid or already covered, by a wildcard too, the text comes back untouched.
TEST(SiteList, AddAppendsOnlyNewValidHosts) {
    struct Case {
        const char* list;
        const char* host;
        const char* expect;
    };
    const Case cases[] = {
        {"", "Example.COM", "example.com"},
        {"  ", " example.com ", "example.com"},
        {" a.org\t", "b.org", "a.org b.org"},
        {"*.example.com", "video.example.com", "*.example.com"},
        {"*.example.com", "example.com", "*.example.com"},
        {"a.org  b.org", "A.ORG", "a.org  b.org"},  // unchanged: the stored text stays as it was
        {"a.org", "bad host", "a.org"},
        {"a.org", "host/path", "a.org"},
        {"a.org", "host?x", "a.org"},
        {"a.org", "   ", "a.org"},
        {"a.org", "[::1]:8080", "a.org [::1]:8080"},
        {"a.org", "my_host-1.local", "a.org my_host-1.local"},
        {"a.org", "bücher.de", "a.org bücher.de"},
        {"a.org", "\u0661\u0662.example", "a.org \u0661\u0662.example"},  // Arabic-Indic digits
        {"a.org", "a\u2014b.org", "a.org"},                               // an em dash is no letter
        {"a.org", "x\u00a0y", "a.org"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(add_site_to_list(c.list, c.host), c.expect) << c.list << " + " << c.host;
}

TEST(SiteList, AddingTwiceNeverDuplicates) {
    std::string list = add_site_to_list("", "example.com");
    list = add_site_to_list(list, "example.com");
    list = add_site_to_list(list, "EXAMPLE.com ");
    EXPECT_EQ(list, "example.com");
}

// An entry with scheme and path goes too, since it names the same host, while wildcards stay even
// where they cover it. The rest is joined with single spaces even when nothing was removed.
TEST(SiteList, RemoveByHostKeepsWildcards) {
    EXPECT_EQ(remove_host_from_list("example.com *.example.com https://example.com/path", "example.com"),
              "*.example.com");
    EXPECT_EQ(remove_host_from_list("a.org\t\tb.org\n", "c.org"), "a.org b.org");
    EXPECT_EQ(remove_host_from_list("a.org", " A.ORG "), "");
    EXPECT_EQ(remove_host_from_list("", "a.org"), "");
    EXPECT_EQ(remove_host_from_list("a*.org a.org", "a.org"), "a*.org");
}

// The entry's text decides here, not the host it names: the https form survives removal of the
// bare name, and a wildcard goes when it is written out.
TEST(SiteList, RemoveEntryIgnoresCaseButNotForm) {
    EXPECT_EQ(remove_entry_from_list("Example.com https://example.com b.org", " EXAMPLE.COM "),
              "https://example.com b.org");
    EXPECT_EQ(remove_entry_from_list("*.a.org  *.A.org\tb.org", "*.a.org"), "b.org");
    EXPECT_EQ(remove_entry_from_list("a.org   b.org", "c.org"), "a.org b.org");
    EXPECT_EQ(remove_entry_from_list("a.org", "a.org"), "");
}

}  // namespace
