// The image cache: loading then ready (or failed) states, one repaint per finished image, the pass in
// which a key appears painting nothing, eviction by least recent use, forgetting, and file addresses.

#include "ui/core/images/image_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/thread.hpp"
#include "testing/temp_dir.hpp"
#include "ui/core/images/tests/image_samples.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using namespace std::chrono_literals;
using samples::bytes_of;
using samples::kRedBlueSvg;

// Moves the vector into shared, read-only ownership, the form in which the cache takes registered
// bytes.
ImageBytes shared(std::vector<std::uint8_t> v) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(v));
}

// A cache with its own texture store and a repaint callback that records its calls. Members are
// destroyed in reverse order, so the cache goes before the textures, counter, mutex and list that
// it or its callback uses. Keep it declared after them.
struct Fixture {
    Textures textures;
    std::atomic<int> repaints{0};
    std::mutex mutex;
    std::vector<std::string> repaint_threads;
    ImageCache cache;
    std::uint64_t pass = 1;

    explicit Fixture(std::size_t max_bytes = std::size_t{64} << 20)
        : cache(textures, ImageCacheOptions{.max_bytes = max_bytes, .repaint = [this] {
                                                // Runs on the cache's worker while the test thread
                                                // may be reading, hence the atomic counter; the list
                                                // of names needs the lock.
                                                ++repaints;
                                                std::lock_guard lock(mutex);
                                                repaint_threads.push_back(platform::current_thread_name());
                                            }}) {
        // Opens pass 1, so that a test may ask for images straight away.
        cache.begin_pass(pass);
    }
    // Advances the number first, so each pass has a higher one than the last.
    void next_pass() { cache.begin_pass(++pass); }
    // Asks, lets the worker finish, and asks again in the next pass.
    ImageLookup settle(std::string_view address, int w, int h) {
        // The first answer is dropped: this call only queues the work. The state that counts is
        // read after next_pass, because a key paints nothing in the pass in which it appeared.
        cache.get(address, w, h);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has a
        // result.
        EXPECT_TRUE(cache.wait_idle(10s));
        next_pass();
        return cache.get(address, w, h);
    }
};

TEST(ImageCache, LoadsOnTheWorkerThenIsReadyWithOneRepaint) {
    Fixture f;
    f.cache.include_bytes("bytes://kzo/test/rb.svg", shared(bytes_of(kRedBlueSvg)));
    const auto first = f.cache.get("bytes://kzo/test/rb.svg", 17, 17);
    EXPECT_EQ(first.state, ImageState::Loading);
    EXPECT_FALSE(first.texture);
    // From here on the decode has finished, so a Loading answer can only come from the pass rule
    // and not from a slow worker.
    ASSERT_TRUE(f.cache.wait_idle(10s));
    // Still the pass in which the key appeared: nothing to paint yet.
    EXPECT_EQ(f.cache.get("bytes://kzo/test/rb.svg", 17, 17).state, ImageState::Loading);
    f.next_pass();
    const auto ready = f.cache.get("bytes://kzo/test/rb.svg", 17, 17);
    ASSERT_EQ(ready.state, ImageState::Ready);
    ASSERT_TRUE(ready.texture);
    const auto snap = f.textures.snapshot();
    ASSERT_TRUE(snap.contains(*ready.texture));
    const Image& img = *snap.at(*ready.texture).image;
    EXPECT_EQ(img.width, 17);
    EXPECT_EQ(img.height, 17);
    // Opposite corners tell the two colours apart, which also shows that the picture is not
    // mirrored.
    EXPECT_EQ(img.at(0, 0), Rgba8::opaque(255, 0, 0));
    EXPECT_EQ(img.at(16, 16), Rgba8::opaque(0, 0, 255));
    // Four bytes a pixel: 17 x 17 x 4 = 1156.
    EXPECT_EQ(f.cache.held_bytes(), 17u * 17u * 4u);
    f.next_pass();
    EXPECT_EQ(f.cache.get("bytes://kzo/test/rb.svg", 17, 17).texture, ready.texture);
    // Three further lookups after the first have not started a second decode.
    EXPECT_EQ(f.repaints, 1);
    ASSERT_EQ(f.repaint_threads.size(), 1u);
    // The callback is called on the worker thread itself, so a repaint hook must not assume the UI
    // thread.
    EXPECT_EQ(f.repaint_threads[0], "images");
    // Another size of the same address is another image.
    const auto other = f.settle("bytes://kzo/test/rb.svg", 9, 9);
    ASSERT_EQ(other.state, ImageState::Ready);
    EXPECT_NE(other.texture, ready.texture);
    EXPECT_EQ(f.repaints, 2);
}

TEST(ImageCache, FailedStatesSayWhy) {
    Fixture f;
    // The signature is right, so this goes down the PNG path and fails there; the plain words
    // below are offered to the SVG reader instead.
    f.cache.include_bytes("bytes://kzo/test/junk.png", shared(bytes_of("\x89PNG\r\n\x1a\nnot really")));
    f.cache.include_bytes("bytes://kzo/test/text", shared(bytes_of("just words")));
    f.cache.include_bytes("bytes://kzo/test/huge.png", shared(samples::png_header_only(100000, 100000)));
    f.cache.include_bytes("bytes://kzo/test/rb.svg", shared(bytes_of(kRedBlueSvg)));
    struct Case {
        const char* address;
        int w, h;
        ImageError error;
        bool refused_at_once;  // no decode queued
    };
    // Refusals that need no decode are a side outside 1 to 4096, an unregistered bytes address and
    // a relative path. Registered bytes and absolute paths go to the worker even when they turn
    // out bad. /dev/zero has no end and /tmp is a directory, so neither can be read as a whole
    // file.
    const Case cases[] = {
        {"bytes://kzo/test/junk.png", 16, 16, ImageError::NotAnImage, false},
        {"bytes://kzo/test/text", 16, 16, ImageError::NotAnImage, false},
        {"bytes://kzo/test/huge.png", 16, 16, ImageError::TooLarge, false},
        {"bytes://kzo/test/rb.svg", 4097, 16, ImageError::TooLarge, true},
        {"bytes://kzo/test/rb.svg", 16, 0, ImageError::EmptySize, true},
        {"bytes://kzo/test/never-registered.svg", 16, 16, ImageError::Missing, true},
        {"relative/path.png", 16, 16, ImageError::Missing, true},
        {"/no/such/file.png", 16, 16, ImageError::Unreadable, false},
        {"/dev/zero", 16, 16, ImageError::Unreadable, false},
        {"file:///tmp", 16, 16, ImageError::Unreadable, false},
    };
    int decodes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // A queued key stays Loading here even if the worker is already done, because the pass has
        // not changed.
        const auto at_once = f.cache.get(c.address, c.w, c.h);
        EXPECT_EQ(at_once.state, c.refused_at_once ? ImageState::Failed : ImageState::Loading);
        decodes += c.refused_at_once ? 0 : 1;
        const auto later = f.settle(c.address, c.w, c.h);
        EXPECT_EQ(later.state, ImageState::Failed);
        EXPECT_EQ(later.error, c.error);
        EXPECT_FALSE(later.texture);
    }
    // Six of the ten cases are decoded. Each key is asked three times, so equality also shows that
    // a failure is remembered and not retried.
    EXPECT_EQ(f.repaints, decodes) << "one repaint per decode that finished, none for refusals";
    EXPECT_TRUE(f.textures.snapshot().empty());
    // Failed keys take nothing from the memory budget.
    EXPECT_EQ(f.cache.held_bytes(), 0u);
    // Bytes registered later give a key that lacked them another try.
    f.cache.include_bytes("bytes://kzo/test/never-registered.svg", shared(bytes_of(kRedBlueSvg)));
    EXPECT_EQ(f.settle("bytes://kzo/test/never-registered.svg", 16, 16).state, ImageState::Ready);
}

TEST(ImageCache, EvictsTheLeastRecentlyAskedBeyondItsBudget) {
    // Room for two 10 x 10 images (400 bytes each), not three.
    Fixture f(1000);
    // The same picture under three addresses: the entries are told apart by address, not by
    // content.
    for (auto* name : {"bytes://a.svg", "bytes://b.svg", "bytes://c.svg"})
        f.cache.include_bytes(name, shared(bytes_of(kRedBlueSvg)));
    const auto a = f.settle("bytes://a.svg", 10, 10);
    const auto b = f.settle("bytes://b.svg", 10, 10);
    ASSERT_EQ(a.state, ImageState::Ready);
    ASSERT_EQ(b.state, ImageState::Ready);
    // Recency by pass: a was last asked in pass 2 and b in pass 3. Asking a again in pass 4 leaves
    // b as the oldest when c arrives.
    f.next_pass();
    f.cache.get("bytes://a.svg", 10, 10);  // a is now more recent than b
    const auto c = f.settle("bytes://c.svg", 10, 10);
    ASSERT_EQ(c.state, ImageState::Ready);
    // The third image would bring the total to 1200, over the budget of 1000, so one goes and 800
    // remain.
    EXPECT_EQ(f.cache.held_bytes(), 800u);
    const auto snap = f.textures.snapshot();
    EXPECT_TRUE(snap.contains(*a.texture));
    EXPECT_FALSE(snap.contains(*b.texture)) << "b was the least recently asked";
    EXPECT_TRUE(snap.contains(*c.texture));
    f.next_pass();
    EXPECT_EQ(f.cache.get("bytes://a.svg", 10, 10).state, ImageState::Ready);
    // Loading and not Missing: eviction drops the texture, while the registered bytes stay.
    EXPECT_EQ(f.cache.get("bytes://b.svg", 10, 10).state, ImageState::Loading)
        << "asked again, it loads again";
}

TEST(ImageCache, ForgettingAnAddressFreesEverySizeOfIt) {
    Fixture f;
    f.cache.include_bytes("bytes://kzo/test/rb.svg", shared(bytes_of(kRedBlueSvg)));
    f.cache.include_bytes("bytes://kzo/test/keep.svg", shared(bytes_of(kRedBlueSvg)));
    const auto small = f.settle("bytes://kzo/test/rb.svg", 8, 8);
    const auto large = f.settle("bytes://kzo/test/rb.svg", 24, 24);
    const auto keep = f.settle("bytes://kzo/test/keep.svg", 8, 8);
    // Two sizes of one address and one of the other make three separate textures.
    ASSERT_EQ(f.textures.snapshot().size(), 3u);
    f.cache.forget("bytes://kzo/test/rb.svg");
    const auto snap = f.textures.snapshot();
    EXPECT_FALSE(snap.contains(*small.texture));
    EXPECT_FALSE(snap.contains(*large.texture));
    EXPECT_TRUE(snap.contains(*keep.texture));
    // Only the 8 x 8 image of the kept address is still counted, 256 bytes.
    EXPECT_EQ(f.cache.held_bytes(), 8u * 8u * 4u);
    EXPECT_EQ(f.cache.entries(), 1u);
    // Its bytes went too.
    EXPECT_EQ(f.settle("bytes://kzo/test/rb.svg", 8, 8).error, ImageError::Missing);
    // Forgotten while the worker may still be decoding it: whichever comes first, no texture stays behind.
    f.cache.include_bytes("bytes://kzo/test/big.svg", shared(bytes_of(kRedBlueSvg)));
    // The largest side allowed keeps the worker busy for longest, so forget is likely to arrive
    // while the decode is running.
    f.cache.get("bytes://kzo/test/big.svg", 4096, 4096);
    f.cache.forget("bytes://kzo/test/big.svg");
    // The outcome can only be judged once the worker has finished, and a picture this big gets a
    // longer wait.
    ASSERT_TRUE(f.cache.wait_idle(30s));
    EXPECT_EQ(f.textures.snapshot().size(), 1u) << "only the kept image";
    EXPECT_EQ(f.cache.held_bytes(), 8u * 8u * 4u);
}

TEST(ImageCache, ReadsFileAddresses) {
    kzo::testing::TempDir dir("image-files");
    // Asked for below at its own 4 x 4 size, so no resampling takes place and the pixels can be
    // compared exactly.
    Image picture(4, 4, Rgba8::opaque(0, 128, 0));
    ASSERT_TRUE(write_png(dir.path() / "g.png", picture).has_value());
    Fixture f;
    // A file URL and a bare absolute path must lead to the same picture.
    for (const std::string& address :
         {"file://" + (dir.path() / "g.png").string(), (dir.path() / "g.png").string()}) {
        SCOPED_TRACE(address);
        const auto got = f.settle(address, 4, 4);
        ASSERT_EQ(got.state, ImageState::Ready);
        EXPECT_EQ(*f.textures.snapshot().at(*got.texture).image, picture);
    }
}

// Through the context: the pass in which the image is first asked for paints nothing, the worker's upload
// asks for one pass, and that pass paints it.
TEST(ImageCache, FramePaintsNothingUntilTheWorkerUploadedThenOnePass) {
    testing::Harness h;
    auto& images = h.ctx().images();
    images.include_bytes("bytes://kzo/test/rb.svg", shared(bytes_of(kRedBlueSvg)));
    std::vector<ImageState> states;
    auto body = [&](Ui& ui) {
        const auto got = ui.ctx().images().get("bytes://kzo/test/rb.svg", 17, 17);
        // One entry for each run of the body, so the list also counts the passes.
        states.push_back(got.state);
        // Empty while loading, which is why the first pass leaves no image in the shape dump.
        if (got.texture)
            ui.painter().image(*got.texture, Rect{{10, 10}, {27, 27}}, Rect{{0, 0}, {1, 1}}, kWhite);
    };
    // One pass, not until idle: a quick worker may upload while it runs, and its wish for a pass is kept.
    h.run(body);
    EXPECT_EQ(h.shape_dump().find("image"), std::string::npos);
    ASSERT_TRUE(images.wait_idle(10s));
    EXPECT_EQ(h.run_until_idle(body), 1) << "the upload asked for exactly one pass";
    EXPECT_NE(h.shape_dump().find("image texture="), std::string::npos) << h.shape_dump();
    // A ready image that is painted again asks for no further pass; otherwise the window would
    // never come to rest.
    EXPECT_EQ(h.run_until_idle(body), 0);
    EXPECT_EQ(states, (std::vector<ImageState>{ImageState::Loading, ImageState::Ready}));
    // The checks above need no GPU, so they run everywhere; only the screenshot depends on one.
    KZO_SKIP_WITHOUT_GPU(h);
    const Image shot = h.screenshot();
    // The target runs from 10 to 27, which is 17 pixels, so the picture's corners (0, 0) and (16,
    // 16) land on (10, 10) and (26, 26).
    EXPECT_EQ(shot.at(10, 10), Rgba8::opaque(255, 0, 0));
    EXPECT_EQ(shot.at(26, 26), Rgba8::opaque(0, 0, 255));
}

TEST(ImageCache, BytesMayComeFromAnotherThreadThroughTheHandle) {
    testing::Harness h;
    const std::string address = "bytes://kzo/test/from-worker.svg";
    // Empty until the body has run once, so it is read only after a pass.
    std::optional<ImageLookup> got;
    auto body = [&](Ui& ui) { got = ui.ctx().images().get(address, 12, 12); };
    h.run(body);
    ASSERT_EQ(got->error, ImageError::Missing) << "nothing registered yet";
    // A missing address must not keep the window awake by polling for it.
    EXPECT_EQ(h.run_until_idle(body), 0);
    // The thread holds its own copies of the handle and the address. Joining it means the bytes
    // are registered before the next pass runs.
    std::thread([handle = h.ctx().handle(), address] {
        handle.include_image_bytes(address, shared(bytes_of(kRedBlueSvg)));
    }).join();
    // This pass only queues the decode. The finished upload asks for the second one, counted below
    // after wait_idle.
    EXPECT_EQ(h.run_until_idle(body), 1) << "the window that lacked them asks again";
    ASSERT_TRUE(h.ctx().images().wait_idle(10s));
    EXPECT_EQ(h.run_until_idle(body), 1);
    EXPECT_EQ(got->state, ImageState::Ready);
    // Bytes for an address nobody waits for ask for no pass.
    std::thread([handle = h.ctx().handle()] {
        handle.include_image_bytes("bytes://kzo/test/later.svg", shared(bytes_of(kRedBlueSvg)));
    }).join();
    EXPECT_EQ(h.run_until_idle(body), 0);
}

}  // namespace
}  // namespace kzo::ui
