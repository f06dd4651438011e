// A new download's category comes from its own core's category book, over the program's services: a user
// category added through one core reaches that core's next downloads and no other core's, and goes again
// with the next change; a book a reader keeps on another thread stays whole while the core swaps in others.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/program/program_services.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "testing/environment.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using model::CategoryKind;

model::CustomCategory papers(std::uint32_t id, std::string types) {
    return {id, "Papers", std::move(types), std::nullopt};
}

// One program: its services and its core, in a folder of its own.
struct Program {
    testing::CoreFixture f;
    std::shared_ptr<ProgramServices> services;
    std::unique_ptr<AppCore> core;

    Program() {
        services = std::make_shared<ProgramServices>(f.runtime, nullptr, false);
        BuildOptions options = f.options();
        options.services = services;
        core = f.build(testing::empty_store(), std::move(options));
        core->headless = true;
    }
    ~Program() {
        testing::end_all_runs(core->jobs);
        services->shutdown();
        drop_app_core(std::move(core));
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Adds the address as the browser would, for later; the new item.
    const model::Item& add(const std::string& url) {
        ipc::IpcRequest request;
        request.url = url;
        request.later = true;
        const std::size_t before = core->items().size();
        (void)take_incoming_links(core->intake_context().links(), request);
        EXPECT_EQ(core->items().size(), before + 1) << url;
        return core->items().back();
    }
    fs::path downloads() const { return f.dir.path() / "Downloads"; }
};

class CoreCategories : public ::testing::Test {
  protected:
    kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
};

TEST_F(CoreCategories, ANewDownloadFollowsItsOwnCoresCategories) {
    Program mine;
    Program other;
    change_settings(*mine.core, [](model::Settings& s) { s.custom_categories = {papers(1, "zzq")}; });

    const model::Item& filed = mine.add("http://127.0.0.1:9/notes.zzq");
    EXPECT_EQ(filed.category, CategoryKind::custom(1));
    EXPECT_EQ(filed.dest, mine.downloads() / "Papers" / "notes.zzq");
    const model::Item& elsewhere = other.add("http://127.0.0.1:9/notes.zzq");
    EXPECT_EQ(elsewhere.category, CategoryKind{}) << "the other core has no such category";
    EXPECT_EQ(elsewhere.dest, other.downloads() / "notes.zzq");

    change_settings(*mine.core, [](model::Settings& s) { s.custom_categories.clear(); });
    const model::Item& after = mine.add("http://127.0.0.1:9/later.zzq");
    EXPECT_EQ(after.category, CategoryKind{}) << "the category is gone with the change";
    EXPECT_EQ(after.dest, mine.downloads() / "later.zzq");
    EXPECT_EQ(mine.add("http://127.0.0.1:9/a.zip").category, (CategoryKind{model::Category::Compressed, 0}));
}

TEST_F(CoreCategories, AReaderKeepsAWholeBookWhileNewOnesAreSwappedIn) {
    Program program;
    change_settings(*program.core, [](model::Settings& s) { s.custom_categories = {papers(1, "zzq")}; });
    const std::shared_ptr<const CategoryBook> held = program.core->categories;

    std::atomic<bool> swapping{true};
    std::size_t wrong = 0;
    std::size_t asked = 0;
    std::thread reader([&swapping, &wrong, &asked, held] {
        // At least some rounds, and on until the swaps are over, however the threads are scheduled.
        while (swapping.load() || asked < 20000) {
            if (held->category_for_file_name("x.zzq") != CategoryKind::custom(1)) ++wrong;
            if (held->custom().size() != 1 || held->custom().front().types != "zzq") ++wrong;
            ++asked;
        }
    });
    constexpr std::uint32_t kSwaps = 200;
    for (std::uint32_t i = 0; i < kSwaps; ++i)
        change_settings(*program.core, [i](model::Settings& s) {
            s.custom_categories = {papers(i + 2, i % 2 ? "zzq" : "q")};
        });
    swapping = false;
    reader.join();

    EXPECT_EQ(wrong, 0u) << "over " << asked << " looks";
    EXPECT_EQ(program.core->categories->generation(), held->generation() + kSwaps);
    EXPECT_EQ(program.core->categories->category_for_file_name("x.zzq"), CategoryKind::custom(kSwaps + 1));
    EXPECT_EQ(program.add("http://127.0.0.1:9/y.zzq").category, CategoryKind::custom(kSwaps + 1));
}

}  // namespace
}  // namespace kzo::app
