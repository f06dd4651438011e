/*
 * Pins the JSON form of the answers in both directions. The writers are compared byte for byte, so
 * member order, nulls and left-out members are all part of the contract. The readers are fed
 * objects and positional arrays, and have to fill in defaults or refuse with a reason, of which
 * only the beginning is compared. One record of unknown size serves both the writer tests and the
 * round trip.
 */
#include "ipc/answers.hpp"

#include <gtest/gtest.h>

using namespace kzo::ipc;

namespace {

// Sets only the texts and the id; size, added and the later optional members stay unset, so that
// callers can test how absence is written.
DownloadInfo stopped_unknown_size() {
    DownloadInfo d;
    d.id = 3;
    d.file = "a.zip";
    d.url = "https://h.test/a.zip";
    d.path = "/d/a.zip";
    d.status = "Stopped";
    d.category = "Compressed";
    return d;
}

TEST(AnswerWriters, ExactBytes) {
    ListAnswer empty;
    empty.queues = {{"Main download queue", false, {}}};
    empty.categories = {{"General", "General"}};
    EXPECT_EQ(
        write_list_answer(empty),
        R"({"downloads":[],"speed":0,"queues":[{"name":"Main download queue","running":false,"ids":[]}],)"
        R"("categories":[{"key":"General","name":"General"}],"free":null})");

    // Two kinds of absence: size and added are written as null, while error, left, exists,
    // finished, kind, redownload and icon are left out altogether.
    EXPECT_EQ(
        write_download_info(stopped_unknown_size()),
        R"({"id":3,"file":"a.zip","url":"https://h.test/a.zip","path":"/d/a.zip","status":"Stopped","size":null,)"
        R"("downloaded":0,"speed":0,"added":null,"category":"Compressed"})");

    DownloadInfo full = stopped_unknown_size();
    full.status = "Complete";
    full.size = 10;
    full.added = "Mar 05 14:03:09 2025";
    full.error = "e";
    full.left = 4;
    // A false that was set is still written, which keeps it apart from an unset value; finished
    // likewise keeps its sign.
    full.exists = false;
    full.finished = -5;
    full.kind = "torrent";
    full.redownload = true;
    full.icon = "k";
    EXPECT_EQ(
        write_download_info(full),
        R"({"id":3,"file":"a.zip","url":"https://h.test/a.zip","path":"/d/a.zip","status":"Complete","size":10,)"
        R"("downloaded":0,"speed":0,"added":"Mar 05 14:03:09 2025","category":"Compressed","error":"e","left":4,)"
        R"("exists":false,"finished":-5,"kind":"torrent","redownload":true,"icon":"k"})");

    EXPECT_EQ(write_error_json("no such queue", std::string("unknown-queue")),
              R"({"error":"no such queue","code":"unknown-queue"})");
    // Without a code the member is missing, not null.
    EXPECT_EQ(write_error_json("x", std::nullopt), R"({"error":"x"})");
    // The line feed inside the text is escaped, so the answer stays on one line; the UTF-8 block
    // character passes through as raw bytes.
    EXPECT_EQ(write_pair_answer({"00012345", 10, {"https://[::1]:8463"}, "\xe2\x96\x88\n"}),
              "{\"code\":\"00012345\",\"minutes\":10,\"urls\":[\"https://"
              "[::1]:8463\"],\"qr\":\"\xe2\x96\x88\\n\"}");
}

TEST(AnswerWriters, TextEscapes) {
    EXPECT_EQ(write_error_json("q\" b\\ /\b\t\n\f\r\x01 \xc3\xa9", std::nullopt),
              "{\"error\":\"q\\\" b\\\\ /\\b\\t\\n\\f\\r\\u0001 \xc3\xa9\"}");
}

TEST(AnswerReaders, RoundTrip) {
    ListAnswer a;
    a.downloads = {stopped_unknown_size()};
    a.speed = 7;
    a.free = 100;
    // The nested record carries null for size and added, so equality also shows that null reads
    // back as unset.
    auto back = read_list_answer(write_list_answer(a));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, a);
}

TEST(AnswerReaders, ErrorAnswerForms) {
    // A null code reads the same as a missing one, and unknown members are skipped together with
    // their nested values.
    EXPECT_EQ(*read_error_answer(R"({"error":"x","code":null})"), (ErrorAnswer{"x", std::nullopt}));
    EXPECT_EQ(*read_error_answer(R"({"other":[1,{"a":2}],"error":"x"})"), (ErrorAnswer{"x", std::nullopt}));
    // In the array form position replaces the names, and the optional code at the end may be left
    // off.
    EXPECT_EQ(*read_error_answer(R"(["no such queue","unknown-queue"])"),
              (ErrorAnswer{"no such queue", "unknown-queue"}));
    EXPECT_EQ(*read_error_answer(R"( ["no such queue"] )"), (ErrorAnswer{"no such queue", std::nullopt}));
}

// Texts every reader refuses, and the start of the reason.
struct Refusal {
    const char* text;
    const char* reason;
};

TEST(AnswerReaders, ErrorAnswerRefusals) {
    // The list and pair answers among the rows are well formed but lack `error`, so neither can be
    // taken for an error answer. An array with a third element fails as trailing characters, not
    // as a wrong length.
    const Refusal rows[] = {
        {"ok", "expected value"},
        {R"({"error":null})", "invalid type: null, expected a string"},
        {R"({"downloads":[],"speed":0})", "missing field `error`"},
        {R"({"code":"a","minutes":1,"urls":[],"qr":""})", "missing field `error`"},
        {R"({"error":"a","error":"b"})", "duplicate field `error`"},
        {R"({"error":"a"} x)", "trailing characters"},
        {R"(["a","b","c"])", "trailing characters"},
        {R"([])", "invalid length 0, expected struct ErrorAnswer with 2 elements"},
        {R"(5)", "invalid type: integer `5`, expected struct ErrorAnswer"},
    };
    for (const Refusal& row : rows) {
        auto r = read_error_answer(row.text);
        ASSERT_FALSE(r) << row.text;
        EXPECT_TRUE(r.error().starts_with(row.reason)) << row.text << " -> " << r.error();
    }
}

TEST(AnswerReaders, DownloadInfoRules) {
    // Has no braces, so it can be wrapped as a lone object or put into an array; size, added and
    // category are missing on purpose.
    const std::string base =
        R"("id":1,"file":"f","url":"u","path":"p","status":"Queued","downloaded":0,"speed":0)";
    auto minimal = read_download_info("{" + base + "}");
    ASSERT_TRUE(minimal) << minimal.error();
    EXPECT_EQ(minimal->category, "");
    EXPECT_FALSE(minimal->redownload || minimal->size || minimal->added || minimal->left);

    // -1 is a whole number out of range, hence "invalid value", while 1.5 is the wrong type. A
    // missing category gives an empty text, but a null one is refused.
    const Refusal rows[] = {
        {R"({"id":1})", "missing field `file`"},
        {R"({"id":-1,"file":"f","url":"u","path":"p","status":"Queued","downloaded":0,"speed":0})",
         "invalid value"},
        {R"({"id":1,"file":"f","url":"u","path":"p","status":"Queued","downloaded":0,"speed":1.5})",
         "invalid type"},
        {R"({"id":1,"file":"f","url":"u","path":"p","status":"Queued","downloaded":0,"speed":0,"category":null})",
         "invalid type: null, expected a string"},
        // In the array form "size" and "added" must stand even though an object may leave them out.
        {R"([1,"f","u","p","Queued",null,0,0])",
         "invalid length 8, expected struct DownloadInfo with 17 elements"},
    };
    for (const Refusal& row : rows) {
        auto r = read_download_info(row.text);
        ASSERT_FALSE(r) << row.text;
        EXPECT_TRUE(r.error().starts_with(row.reason)) << row.text << " -> " << r.error();
    }
    // Nine of the 17 elements are enough: the ninth is added, and everything from category on has
    // a default.
    auto positional = read_download_info(R"([1,"f","u","p","Queued",null,0,0,null])");
    ASSERT_TRUE(positional) << positional.error();
    EXPECT_EQ(positional->id, 1u);
    auto list =
        read_download_infos("[{" + base + "},[2,\"g\",\"u\",\"p\",\"Error\",5,1,0,null,\"Video\",\"boom\"]]");
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1].error, "boom");
}

TEST(AnswerReaders, PairAnswerNumbers) {
    // 4294967295 is the largest 32-bit unsigned value and is accepted; one more is refused, not
    // wrapped to 0. The members may come in any order.
    EXPECT_TRUE(read_pair_answer(R"({"qr":"","urls":["a"],"minutes":4294967295,"code":"1"})"));
    auto big = read_pair_answer(R"({"code":"1","minutes":4294967296,"urls":["a"],"qr":""})");
    ASSERT_FALSE(big);
    EXPECT_TRUE(big.error().starts_with("invalid value")) << big.error();
    EXPECT_TRUE(read_pair_answer(R"(["1",10,["a"],"q"])"));
    // No element of this answer has a default, so all four must be there.
    auto short_array = read_pair_answer(R"(["1",10])");
    ASSERT_FALSE(short_array);
    EXPECT_TRUE(
        short_array.error().starts_with("invalid length 2, expected struct PairAnswer with 4 elements"))
        << short_array.error();
}

TEST(AnswerReaders, ListAnswerDefaultsAndNestedRecords) {
    auto bare = read_list_answer(R"({"downloads":[],"speed":0})");
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_TRUE(bare->queues.empty() && bare->categories.empty());
    EXPECT_FALSE(bare->free);
    // Queues, categories and free may be left off the end of the array form too.
    EXPECT_TRUE(read_list_answer(R"([[],0])"));
    // The reason for a fault in a nested record reaches the caller of the outer reader.
    auto bad_queue = read_list_answer(R"({"downloads":[],"speed":0,"queues":[{"name":"q","running":true}]})");
    ASSERT_FALSE(bad_queue);
    EXPECT_TRUE(bad_queue.error().starts_with("missing field `ids`")) << bad_queue.error();
    auto cats = read_category_infos(R"([{"key":"General","name":"Allgemein"},["Video","Filme"]])");
    ASSERT_TRUE(cats) << cats.error();
    EXPECT_EQ((*cats)[1], (CategoryInfo{"Video", "Filme"}));
    auto queues = read_queue_infos(R"([["Main download queue",true,[3,1]]])");
    ASSERT_TRUE(queues) << queues.error();
    // The ids keep the order they were sent in; they are not sorted.
    EXPECT_EQ((*queues)[0].ids, (std::vector<std::uint64_t>{3, 1}));
}

}  // namespace
