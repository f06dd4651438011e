/*
 * Describes a set of sample types to the record layer and checks how they are read from JSON and
 * written back. Each Record specialisation lists its fields with their names and rules, and each
 * Enumeration lists its variants; read_text, read, write_text and to_value work from these tables.
 * The order of a table matters: it is the order of writing, the position in the array form and the
 * number that field_index returns. Reading from text gives errors with a place, while reading from
 * a Value built in memory gives the same message without one.
 */
#include "json/record.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/enumeration.hpp"
#include "json/reader.hpp"

using namespace kzo;
using json::Value;

namespace sample {

enum class Mode { Fast, Safe, Slow };

// The default count is 7 and not 0, so a test can tell a field left at its default from one that
// was zeroed.
struct Inner {
    std::string name;
    std::uint32_t count = 7;
    std::optional<std::string> note;
    // Comparing whole records also catches a field that a read changed without being asked to.
    bool operator==(const Inner&) const = default;
};

// One member for each kind of value the tests read: text, boolean, narrow and signed integers,
// floating point, optional, list, nested record, enumeration, path and pairs. Several defaults
// differ from zero so that a skipped field is recognisable.
struct Sample {
    std::string id;
    bool on = false;
    std::uint8_t small = 0;
    std::int32_t delta = -1;
    double ratio = 0.5;
    std::optional<std::uint64_t> size;
    std::vector<std::string> tags;
    std::optional<Inner> inner;
    Mode mode = Mode::Safe;
    std::filesystem::path file;
    std::vector<std::pair<std::string, bool>> pairs;
    bool operator==(const Sample&) const = default;
};

// A record whose fields sit beside two of its own, as a request line's do.
struct Head {
    std::string token;
    std::optional<std::string> id;
    Inner body;
    bool operator==(const Head&) const = default;
};

// Its key is required and v is not, which lets Wrap show that a rule on a field survives
// flattening.
struct Keyed {
    std::string key;
    int v = 0;
};

struct Wrap {
    bool flag = false;
    Keyed keyed;
};

struct ObjectOnly {
    int x = 0;
};

// Two, one and no variants: the message for an unknown name is worded differently for each count,
// and differently again for the three of Mode.
enum class Two { A, B };
enum class One { Only };
enum class None {};

}  // namespace sample

namespace kzo::json {

// The specialisations must come before the first use that would instantiate the primary template
// for these types. The variants appear in error messages in the order given here.
template <>
struct Enumeration<sample::Mode> {
    static constexpr std::string_view name = "Mode";
    static constexpr auto variants = std::to_array<Variant<sample::Mode>>({
        {"Fast", sample::Mode::Fast},
        {"Safe", sample::Mode::Safe},
        {"Slow", sample::Mode::Slow},
    });
};

template <>
struct Enumeration<sample::Two> {
    static constexpr std::string_view name = "Two";
    static constexpr auto variants =
        std::to_array<Variant<sample::Two>>({{"A", sample::Two::A}, {"B", sample::Two::B}});
};

template <>
struct Enumeration<sample::One> {
    static constexpr std::string_view name = "One";
    static constexpr auto variants = std::to_array<Variant<sample::One>>({{"Only", sample::One::Only}});
};

template <>
struct Enumeration<sample::None> {
    static constexpr std::string_view name = "None";
    // Written out as an array of size 0 because std::to_array cannot take an empty list.
    static constexpr std::array<Variant<sample::None>, 0> variants{};
};

// No field is required, so both {} and [] read as a default Inner. The note has no omit rule and
// is written as null when absent.
template <>
struct Record<sample::Inner> {
    using C = sample::Inner;
    static constexpr std::string_view name = "Inner";
    static constexpr auto fields = std::to_array<Field<C>>({
        field<&C::name>("name"),
        field<&C::count>("count"),
        field<&C::note>("note"),
    });
};

template <>
struct Record<sample::Sample> {
    using C = sample::Sample;
    static constexpr std::string_view name = "Sample";
    // Eleven fields, a number that appears in the message for an array that is too short. Adding
    // or moving one shifts the positions in the array form and the results of field_index. The
    // omit rules act on writing only: in an array, on and size keep their positions 1 and 5.
    static constexpr auto fields = std::to_array<Field<C>>({
        field<&C::id>("id").alias("ident").required(),
        field<&C::on>("on").omit(Omit::WhenFalse),
        field<&C::small>("small"),
        field<&C::delta>("delta"),
        field<&C::ratio>("ratio"),
        field<&C::size>("size").omit(Omit::WhenAbsent),
        field<&C::tags>("tags").omit(Omit::WhenEmpty),
        field<&C::inner>("inner"),
        field<&C::mode>("mode"),
        field<&C::file>("file"),
        field<&C::pairs>("pairs"),
    });
};

template <>
struct Record<sample::Head> {
    using C = sample::Head;
    static constexpr std::string_view name = "Head";
    // The fields of body take the place of the flatten entry, so name, count and note follow token
    // and id as numbers 2, 3 and 4 and sit at the same level in the object.
    static constexpr auto fields = std::to_array<Field<C>>({
        field<&C::token>("token").required(),
        field<&C::id>("id").omit(Omit::WhenAbsent),
        flatten<&C::body>(),
    });
};

template <>
struct Record<sample::Keyed> {
    using C = sample::Keyed;
    static constexpr std::string_view name = "Keyed";
    static constexpr auto fields =
        std::to_array<Field<C>>({field<&C::key>("key").required(), field<&C::v>("v")});
};

template <>
struct Record<sample::Wrap> {
    using C = sample::Wrap;
    static constexpr std::string_view name = "Wrap";
    // The flattened key is still required, though it belongs to Keyed and not to Wrap.
    static constexpr auto fields = std::to_array<Field<C>>({field<&C::flag>("flag"), flatten<&C::keyed>()});
};

template <>
struct Record<sample::ObjectOnly> {
    using C = sample::ObjectOnly;
    static constexpr std::string_view name = "ObjectOnly";
    // A read-only field is taken from input but left out of output, so a written ObjectOnly is an
    // empty object.
    static constexpr auto fields = std::to_array<Field<C>>({field<&C::x>("x").read_only()});
    // Refuses the array form, which the other records here take unless they flatten another
    // record.
    static constexpr bool allow_array = false;
};

}  // namespace kzo::json

namespace {

using sample::Sample;

// Gives a marker on success, so that an input that should fail but reads well shows up as a plain
// text mismatch.
std::string read_error(std::string_view text, const json::ReadOptions& options = {}) {
    auto r = json::read_text<Sample>(text, {}, options);
    return r ? "(read)" : r.error().text();
}

}  // namespace

TEST(Record, ReadsAnObject) {
    // The members stand out of table order and several hold the limit of their type: 255,
    // -2147483648 and 18446744073709551615. The name unknown comes twice, which is allowed because
    // only names in the table are checked for repeats.
    auto r = json::read_text<Sample>(R"({
        "pairs": [["x", true], ["y", false]],
        "unknown": {"deep": [1, {"x": null}]},
        "ident": "abc",
        "on": true,
        "small": 255,
        "delta": -2147483648,
        "ratio": 3,
        "size": 18446744073709551615,
        "tags": ["a", "b"],
        "inner": {"name": "n", "extra": 1},
        "mode": "Slow",
        "file": "/tmp/x y",
        "unknown": "twice is fine"
    })");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->id, "abc") << "read through its alias";
    EXPECT_TRUE(r->on);
    EXPECT_EQ(r->small, 255);
    EXPECT_EQ(r->delta, -2147483648);
    EXPECT_EQ(r->ratio, 3.0) << "a double member takes an integer";
    EXPECT_EQ(r->size, 18446744073709551615u);
    EXPECT_EQ(r->tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r->inner, (sample::Inner{"n", 7, std::nullopt})) << "missing fields keep their defaults";
    EXPECT_EQ(r->mode, sample::Mode::Slow);
    EXPECT_EQ(r->file, std::filesystem::path("/tmp/x y"));
    EXPECT_EQ(r->pairs, (std::vector<std::pair<std::string, bool>>{{"x", true}, {"y", false}}));

    // A null leaves an optional member absent. The object form of a variant without content is its
    // name with null as the value.
    auto minimal = json::read_text<Sample>(R"({"id":"a","size":null,"inner":null,"mode":{"Fast":null}})");
    ASSERT_TRUE(minimal) << minimal.error().text();
    Sample expected;
    expected.id = "a";
    expected.mode = sample::Mode::Fast;
    EXPECT_EQ(*minimal, expected);
}

TEST(Record, FieldValueErrors) {
    struct Case {
        std::string_view key;
        std::string_view value;
        std::string_view message;
    };
    // The wording has two grades. A number of the right kind outside the range is an invalid
    // value, such as 256 for u8, while another kind is an invalid type. The kind comes from the
    // literal, so 1e2 and -0 are floating point and are refused for u8, and an integer beyond u64
    // is refused for size in the same way.
    const Case cases[] = {
        {"id", "5", "invalid type: integer `5`, expected a string"},
        {"id", "null", "invalid type: null, expected a string"},
        {"on", "null", "invalid type: null, expected a boolean"},
        {"on", "1", "invalid type: integer `1`, expected a boolean"},
        {"on", "\"true\"", "invalid type: string \"true\", expected a boolean"},
        {"small", "256", "invalid value: integer `256`, expected u8"},
        {"small", "-1", "invalid value: integer `-1`, expected u8"},
        {"small", "1.5", "invalid type: floating point `1.5`, expected u8"},
        {"small", "1.0", "invalid type: floating point `1.0`, expected u8"},
        {"small", "1e2", "invalid type: floating point `100.0`, expected u8"},
        {"small", "-0", "invalid type: floating point `-0.0`, expected u8"},
        {"small", "[1]", "invalid type: sequence, expected u8"},
        {"small", "{}", "invalid type: map, expected u8"},
        {"small", "\"a\\\"b\\n\\u0001\"", "invalid type: string \"a\\\"b\\n\\u{1}\", expected u8"},
        {"small", "true", "invalid type: boolean `true`, expected u8"},
        {"delta", "2147483648", "invalid value: integer `2147483648`, expected i32"},
        {"delta", "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
        {"ratio", "\"x\"", "invalid type: string \"x\", expected f64"},
        {"ratio", "null", "invalid type: null, expected f64"},
        {"size", "-1", "invalid value: integer `-1`, expected u64"},
        {"size", "\"5\"", "invalid type: string \"5\", expected u64"},
        {"size", "18446744073709551616",
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {"tags", "null", "invalid type: null, expected a sequence"},
        {"tags", "[\"a\",1]", "invalid type: integer `1`, expected a string"},
        {"inner", "5", "invalid type: integer `5`, expected struct Inner"},
        {"inner", "{\"count\":4294967296}", "invalid value: integer `4294967296`, expected u32"},
        {"inner", "[\"n\",1,null,4]", "invalid length 4, expected fewer elements in array"},
        {"mode", "\"Fastest\"", "unknown variant `Fastest`, expected one of `Fast`, `Safe`, `Slow`"},
        {"mode", "\"fast\"", "unknown variant `fast`, expected one of `Fast`, `Safe`, `Slow`"},
        {"mode", "{\"Slow\":1}", "invalid type: integer `1`, expected unit"},
        {"mode", "{}", "invalid value: map, expected map with a single key"},
        {"mode", "{\"Fast\":null,\"Slow\":null}", "invalid value: map, expected map with a single key"},
        {"mode", "3", "invalid type: integer `3`, expected string or map"},
        {"file", "5", "invalid type: integer `5`, expected path string"},
        {"pairs", "[[\"a\",true],[\"b\"]]", "invalid length 1, expected a tuple of size 2"},
        {"pairs", "[[\"a\",true,1]]", "invalid length 3, expected fewer elements in array"},
        {"pairs", "[{\"a\":true}]", "invalid type: map, expected a tuple of size 2"},
    };
    for (const Case& c : cases) {
        // Puts a valid id in front so that the required field is present, for example
        // {"id":"i","small":256}. A case about id itself goes without it, since a second id would
        // fail as a duplicate first.
        std::string text = (c.key == "id" ? "{" : R"({"id":"i",)") + ("\"" + std::string(c.key) + "\":") +
                           std::string(c.value) + "}";
        // Parsed on its own, so that a mistake in the table's JSON is not taken for the expected
        // read error.
        auto parsed = json::parse(text);
        ASSERT_TRUE(parsed) << text;
        auto from_text = json::read<Sample>(*parsed);
        ASSERT_FALSE(from_text) << text;
        EXPECT_EQ(from_text.error().message, c.message) << text;
        EXPECT_TRUE(from_text.error().at) << "read from text, so the error knows where: " << text;

        // The same content built in memory fails alike, without a place.
        Value in_memory = json::to_value(*parsed).value();
        // Makes sure the copy really has no place; otherwise the last check in this loop would
        // prove nothing.
        ASSERT_FALSE(in_memory.begin_at());
        auto from_value = json::read<Sample>(in_memory);
        ASSERT_FALSE(from_value) << text;
        EXPECT_EQ(from_value.error().message, c.message) << text;
        EXPECT_FALSE(from_value.error().at) << text;
    }
}

TEST(Record, ErrorPlacesInText) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // The place depends on the error. A duplicate is at the closing quote of the second key, a
    // missing field at the closing brace, and a wrong scalar at its last byte, as column 21 for
    // 300. A wrong list or object is one column before its opening bracket: [1] starts at 19 and
    // is reported at 18. An array that is too long is reported at its closing bracket.
    const Case cases[] = {
        {R"({"id":"a","on":true,"on":false})", "duplicate field `on` at line 1 column 24"},
        {R"({"id":"a","ident":"b"})", "duplicate field `id` at line 1 column 17"},  // the other spelling
        {R"({"on":true})", "missing field `id` at line 1 column 11"},
        {"{\n  \"on\": true\n}", "missing field `id` at line 3 column 1"},
        {R"({"id":"a","small":300})", "invalid value: integer `300`, expected u8 at line 1 column 21"},
        {R"({"id":"a","small":[1]})", "invalid type: sequence, expected u8 at line 1 column 18"},
        {R"({"id":"a","small": {}})", "invalid type: map, expected u8 at line 1 column 19"},
        {R"("x")", "invalid type: string \"x\", expected struct Sample at line 1 column 3"},
        {R"(5)", "invalid type: integer `5`, expected struct Sample at line 1 column 1"},
        {R"(null)", "invalid type: null, expected struct Sample at line 1 column 4"},
        {R"([5])", "invalid type: integer `5`, expected a string at line 1 column 2"},
        {R"([])", "invalid length 0, expected struct Sample with 11 elements at line 1 column 2"},
        {R"(["a",true,1,2,3.5,null,[],null,"Fast","f",[],9])",
         "invalid length 12, expected fewer elements in array at line 1 column 47"},
        // Syntax comes first: the record is read only from well-formed text.
        {R"({"id":5,)", "EOF while parsing a value at line 1 column 8"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.text;

    // A reader that stops after the last field sees the extra element itself.
    const json::ReadOptions stream{.extra_elements = json::ExtraElements::TrailingCharacters};
    EXPECT_EQ(read_error(R"(["a",true,1,2,3.5,null,[],null,"Fast","f",[],9])", stream),
              "trailing characters at line 1 column 46");
    // The option reaches nested tuples as well: the 1 after the space, the third item of a pair,
    // stands at column 31.
    EXPECT_EQ(read_error(R"({"id":"a","pairs":[["a",true, 1]]})", stream),
              "trailing characters at line 1 column 31");
}

// Members are looked for from the field after the last one found: any order reads the same record, and a
// repeat is refused wherever the earlier one stood.
TEST(Record, MembersInAnyOrderReadAlikeAndRepeatsFailWherever) {
    // Table order, the reverse, and a mix with unknown members in between; the last one also uses
    // the alias.
    const std::string_view orders[] = {
        R"({"id":"a","small":1,"delta":2,"ratio":3,"mode":"Fast","file":"f"})",
        R"({"file":"f","mode":"Fast","ratio":3,"delta":2,"small":1,"id":"a"})",
        R"({"ratio":3,"x":0,"file":"f","ident":"a","mode":"Fast","small":1,"y":[],"delta":2})",
    };
    Sample expected;
    expected.id = "a";
    expected.small = 1;
    expected.delta = 2;
    expected.ratio = 3;
    expected.mode = sample::Mode::Fast;
    expected.file = "f";
    for (std::string_view text : orders) {
        auto r = json::read_text<Sample>(text);
        ASSERT_TRUE(r) << text << ": " << r.error().text();
        EXPECT_EQ(*r, expected) << text;
    }
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // A repeat is recognised by field and not by spelling, so id followed by ident is reported
    // under the name id. In the last case the search has to go from pairs, the final field, round
    // to on near the start, and still find pairs taken.
    const Case repeats[] = {
        {R"({"id":"a","small":1,"delta":2,"id":"b"})", "duplicate field `id` at line 1 column 34"},
        {R"({"file":"f","id":"a","file":"g"})", "duplicate field `file` at line 1 column 27"},
        {R"({"small":1,"id":"a","ident":"b"})", "duplicate field `id` at line 1 column 27"},
        {R"({"pairs":[],"on":true,"pairs":[]})", "duplicate field `pairs` at line 1 column 29"},
    };
    for (const Case& c : repeats) EXPECT_EQ(read_error(c.text), c.error) << c.text;
}

TEST(Record, ArrayForm) {
    // Items go to fields by position: "a" to id and true to on. A short array is accepted as long
    // as the required fields are covered; an empty one fails for Sample, because id is required.
    auto short_form = json::read_text<Sample>(R"(["a", true])");
    ASSERT_TRUE(short_form) << short_form.error().text();
    Sample expected;
    expected.id = "a";
    expected.on = true;
    EXPECT_EQ(*short_form, expected) << "a short array leaves the rest at their defaults";

    // One item for each of the eleven fields. The eighth is the inner record in array form, again
    // short, so its count stays 7.
    auto full = json::read_text<Sample>(R"(["a",true,1,2,3.5,5,["t"],["n"],"Fast","f",[["p",false]]])");
    ASSERT_TRUE(full) << full.error().text();
    EXPECT_EQ(full->inner, (sample::Inner{"n", 7, std::nullopt})) << "nested records take the array form too";
    EXPECT_EQ(full->pairs.size(), 1u);

    auto empty_inner = json::read_text<sample::Inner>("[]");
    ASSERT_TRUE(empty_inner);
    EXPECT_EQ(*empty_inner, sample::Inner{});

    auto object_only = json::read_text<sample::ObjectOnly>("[1]");
    ASSERT_FALSE(object_only);
    // The bracket is at column 1 and the error one before it, hence column 0.
    EXPECT_EQ(object_only.error().text(),
              "invalid type: sequence, expected struct ObjectOnly at line 1 column 0");
}

TEST(Record, EmptyObjectGivesDefaults) {
    auto inner = json::read_text<sample::Inner>("{}");
    ASSERT_TRUE(inner);
    EXPECT_EQ(*inner, sample::Inner{});
    // Without members the missing field is noticed at the closing brace, column 2.
    EXPECT_EQ(json::read_text<Sample>("{}").error().text(), "missing field `id` at line 1 column 2");
}

TEST(Record, FlattenedRecordSharesTheChecks) {
    // Members of the flattened record may stand before and between those of Head, and unknown ones
    // are still ignored.
    auto head = json::read_text<sample::Head>(R"({"name":"n","token":"t","count":3,"other":[1]})");
    ASSERT_TRUE(head) << head.error().text();
    EXPECT_EQ(*head, (sample::Head{"t", std::nullopt, sample::Inner{"n", 3, std::nullopt}}));

    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // Duplicates are found across both levels with the same messages and places as in a plain
    // record. The last case shows that a record with a flattened part does not take the array
    // form, although its table does not forbid it.
    const Case cases[] = {
        {R"({"token":"t","name":"a","name":"b"})", "duplicate field `name` at line 1 column 30"},
        {R"({"token":"t","token":"u"})", "duplicate field `token` at line 1 column 20"},
        {R"({"name":"n"})", "missing field `token` at line 1 column 12"},
        {R"({"token":5})", "invalid type: integer `5`, expected a string at line 1 column 10"},
        {R"(["t"])", "invalid type: sequence, expected struct Head at line 1 column 0"},
    };
    for (const Case& c : cases) {
        auto r = json::read_text<sample::Head>(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().text(), c.error);
    }
    EXPECT_EQ(json::read_text<sample::Wrap>(R"({"flag":true})").error().text(),
              "missing field `key` at line 1 column 13")
        << "a required field of the flattened record is still required";
    // The flag may be left out because only key is required.
    EXPECT_TRUE(json::read_text<sample::Wrap>(R"({"key":"k","v":2})"));

    // Two absent members, two results: id has an omit rule and disappears, while note has none and
    // is written as null.
    EXPECT_EQ(json::write_text(sample::Head{"t", std::nullopt, sample::Inner{"n", 3, std::nullopt}}).value(),
              R"({"token":"t","name":"n","count":3,"note":null})");
    EXPECT_EQ(json::write_text(sample::Head{"t", "x", sample::Inner{}}).value(),
              R"({"token":"t","id":"x","name":"","count":7,"note":null})");

    // Two fields of its own and three from body; the flatten entry itself is not counted.
    EXPECT_EQ(json::field_count<sample::Head>(), 5u);
    EXPECT_EQ(json::field_index<sample::Head>("token"), 0u);
    EXPECT_EQ(json::field_index<sample::Head>("count"), 3u);
    EXPECT_EQ(json::field_index<sample::Head>("zz"), std::nullopt);
    // An alias leads to the same number as the main name.
    EXPECT_EQ(json::field_index<Sample>("ident"), 0u);
    EXPECT_EQ(json::field_index<Sample>("mode"), 8u);
}

TEST(Record, WritesInDeclarationOrderWithOmitRules) {
    // Leaves out on, size and tags, the three fields with an omit rule. The id is written although
    // it is empty: being required concerns reading only.
    EXPECT_EQ(json::write_text(Sample{}).value(),
              R"({"id":"","small":0,"delta":-1,"ratio":0.5,"inner":null,"mode":"Safe","file":"","pairs":[]})")
        << "false, absent and empty members with those rules are left out; the rest always written";

    // Gives every field a value other than its default, so a field lost in writing or reading
    // cannot go unnoticed in the round trip.
    Sample filled;
    filled.id = "q";
    filled.on = true;
    filled.small = 9;
    filled.delta = -5;
    // Written as 2.0 and not 2, so the number comes back as floating point and the comparison of
    // values at the end holds.
    filled.ratio = 2.0;
    filled.size = 5;
    filled.tags = {"t"};
    filled.inner = sample::Inner{"n", 1, "x"};
    filled.mode = sample::Mode::Slow;
    filled.file = "/a/b";
    filled.pairs = {{"p", true}};
    const std::string_view text =
        R"({"id":"q","on":true,"small":9,"delta":-5,"ratio":2.0,"size":5,"tags":["t"],)"
        R"("inner":{"name":"n","count":1,"note":"x"},"mode":"Slow","file":"/a/b","pairs":[["p",true]]})";
    auto written = json::write_text(filled);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, text);
    EXPECT_EQ(json::read_text<Sample>(*written).value(), filled) << "what is written reads back the same";
    // The value built directly equals the one parsed from the text, even though only the parsed
    // one has places.
    EXPECT_EQ(json::to_value(filled).value(), json::parse(text).value());

    // Pretty output indents by two spaces and ends without a newline.
    EXPECT_EQ(
        json::write_text(sample::Inner{"n", 1, std::nullopt}, json::WriteOptions{.pretty = true}).value(),
        "{\n  \"name\": \"n\",\n  \"count\": 1,\n  \"note\": null\n}");

    auto read_only = json::read_text<sample::ObjectOnly>(R"({"x":3})");
    ASSERT_TRUE(read_only);
    EXPECT_EQ(read_only->x, 3) << "a read-only field is read";
    EXPECT_EQ(json::write_text(*read_only).value(), "{}") << "and never written";
}

TEST(Record, UnwritableValuesFailTheWrite) {
    Sample bad_path;
    // The byte FF occurs nowhere in valid UTF-8, so this path has no form as a JSON string.
    bad_path.file = std::string("/tmp/\xFF");
    auto r = json::write_text(bad_path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "path contains invalid UTF-8 characters");
    // Building a value refuses the path too, not only writing text.
    EXPECT_FALSE(json::to_value(bad_path));

    Sample bad_mode;
    // The number fits the type under the enumeration, so the cast is well defined, but it matches
    // no entry in the table of variants.
    bad_mode.mode = static_cast<sample::Mode>(9);
    ASSERT_FALSE(json::write_text(bad_mode));
    // The write fails and names the enumeration instead of putting out a number or an empty name.
    EXPECT_EQ(json::write_text(bad_mode).error().message, "no variant of enum Mode has this value");
}

TEST(Enumeration, UnknownVariantWording) {
    // These values are built in memory, so the text of the error ends after the message and has no
    // line or column.
    EXPECT_EQ(json::read<sample::Two>(Value("C")).error().text(), "unknown variant `C`, expected `A` or `B`");
    EXPECT_EQ(json::read<sample::One>(Value("C")).error().text(), "unknown variant `C`, expected `Only`");
    EXPECT_EQ(json::read<sample::None>(Value("C")).error().text(),
              "unknown variant `C`, there are no variants");
    // The text starts with a space: the brace is at column 2 and the key runs from 3 to 5, its
    // closing quote.
    EXPECT_EQ(json::read_text<sample::Two>(R"( {"C" : null})").error().text(),
              "unknown variant `C`, expected `A` or `B` at line 1 column 5")
        << "the object form points at the key";
    EXPECT_EQ(json::read<sample::Two>(Value("B")).value(), sample::Two::B);
    EXPECT_EQ(json::write_text(sample::Two::A).value(), "\"A\"");
}
