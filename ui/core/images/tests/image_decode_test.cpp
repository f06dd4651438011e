// Pictures at an exact size from PNG and SVG bytes, and what outside bytes cannot make them do.

#include "ui/core/images/image_decode.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "testing/temp_dir.hpp"
#include "ui/core/images/tests/image_samples.hpp"

namespace kzo::ui {
namespace {

using samples::bytes_of;
using samples::kRedBlueSvg;
using samples::png_bytes;

constexpr Rgba8 kRed = Rgba8::opaque(255, 0, 0);
constexpr Rgba8 kBlue = Rgba8::opaque(0, 0, 255);

// Looks at all four channels and not only alpha, so colour left behind under zero alpha counts as
// drawn too.
bool all_transparent(const Image& img) {
    for (auto v : img.rgba) {
        if (v != 0) return false;
    }
    return true;
}

// Each target is square, so the red and blue halves meet at w / 2. At 17 the edge is at 8.5:
// columns 0 to 7 are red, 9 to 16 are blue and column 8 is split. At 1 the only column is the
// split one, so both solid loops are empty.
TEST(SvgRaster, GivesExactlyTheAskedPixelsWithTheDocumentsColours) {
    struct Case {
        int w, h;
        int red_until;  // columns [0, red_until) are red
        int blue_from;  // columns [blue_from, w) are blue
    };
    // The 10 x 10 canvas keeps its aspect ratio: a wider target centres it.
    const Case cases[] = {{17, 17, 8, 9}, {20, 20, 10, 10}, {1, 1, 0, 1}, {64, 64, 32, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto img = rasterise_svg(bytes_of(kRedBlueSvg), c.w, c.h);
        ASSERT_TRUE(img.has_value());
        ASSERT_EQ(img->width, c.w);
        ASSERT_EQ(img->height, c.h);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.red_until; ++x) ASSERT_EQ(img->at(x, y), kRed) << x << "," << y;
            for (int x = c.blue_from; x < c.w; ++x) ASSERT_EQ(img->at(x, y), kBlue) << x << "," << y;
            // A column split in the middle by the edge: red at half coverage, then blue at half coverage
            // over it (premultiplied).
            for (int x = c.red_until; x < c.blue_from; ++x)
                ASSERT_EQ(img->at(x, y), (Rgba8{64, 0, 128, 192}));
        }
    }
}

// The width and height of 4 stand in for the viewBox, so at 8 x 8 everything doubles: the
// rectangle 2 wide fills columns 0 to 3 and the rest stays transparent.
TEST(SvgRaster, ADocumentWithoutViewBoxIsScaledFromItsOwnSize) {
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
                            R"(<rect width="2" height="4" fill="#00ff00"/></svg>)";
    auto img = rasterise_svg(bytes_of(svg), 8, 8);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->at(0, 0), Rgba8::opaque(0, 255, 0));
    EXPECT_EQ(img->at(3, 7), Rgba8::opaque(0, 255, 0));
    EXPECT_EQ(img->at(4, 0), kTransparent);
    EXPECT_EQ(img->at(7, 7), kTransparent);
}

TEST(PngDecode, IsResampledToTheAskedSize) {
    Image checker(2, 2);
    checker.set(0, 0, kWhite);
    checker.set(1, 1, kWhite);
    checker.set(1, 0, kBlack);
    checker.set(0, 1, kBlack);
    const auto bytes = png_bytes(checker);
    struct Case {
        int w, h;
        Rgba8 at_origin;
    };
    // 2 x 2 is the picture's own size and comes back unchanged. 1 x 1 averages two white and two
    // black pixels to 127.5, rounded to 128, with alpha still 255. At 4 x 4 each source pixel
    // becomes a 2 x 2 block.
    const Case cases[] = {{2, 2, kWhite}, {1, 1, Rgba8{128, 128, 128, 255}}, {4, 4, kWhite}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w));
        auto img = decode_image(bytes, c.w, c.h);
        ASSERT_TRUE(img.has_value());
        ASSERT_EQ(img->width, c.w);
        ASSERT_EQ(img->height, c.h);
        EXPECT_EQ(img->at(0, 0), c.at_origin);
    }
    auto doubled = decode_image(bytes, 4, 4);
    // (3, 0) falls in the block of source pixel (1, 0), and (3, 3) in that of (1, 1).
    EXPECT_EQ(doubled->at(3, 0), kBlack);
    EXPECT_EQ(doubled->at(3, 3), kWhite);
    // Half-transparent pixels stay premultiplied through the resampling.
    auto faint = decode_image(png_bytes(Image(3, 3, Rgba8{100, 0, 0, 100})), 7, 5);
    ASSERT_TRUE(faint.has_value());
    EXPECT_EQ(faint->at(6, 4), (Rgba8{100, 0, 0, 100}));
}

TEST(ImageBytes, BadInputGivesItsError) {
    // Well-formed apart from its length, which leaves the byte limit as the only reason to refuse
    // it.
    std::string big_svg(R"(<svg xmlns="http://www.w3.org/2000/svg"><!--)");
    big_svg.append(kMaxSvgBytes, 'x');
    big_svg += "--></svg>";
    auto valid_png = png_bytes(Image(4, 4, kWhite));
    // The PNG signature and header chunk take 33 bytes, so 40 keep the header whole and cut into
    // what follows. The failure then comes after the size check, not from it.
    std::vector<std::uint8_t> cut_png(valid_png.begin(), valid_png.begin() + 40);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int w, h;
        ImageError error;
    };
    // Where the asked size is at fault the bytes are a valid picture, so the error can come from
    // nothing else.
    const Case cases[] = {
        {"empty", {}, 16, 16, ImageError::NotAnImage},
        {"plain text", bytes_of("hello"), 16, 16, ImageError::NotAnImage},
        {"gzip", {0x1f, 0x8b, 8, 0, 0, 0, 0, 0}, 16, 16, ImageError::NotAnImage},
        {"unclosed svg", bytes_of("<svg xmlns=\"http://www.w3.org/2000/svg\""), 16, 16,
         ImageError::NotAnImage},
        {"cut png", cut_png, 4, 4, ImageError::NotAnImage},
        {"svg over 1 MiB", bytes_of(big_svg), 16, 16, ImageError::TooLarge},
        {"png header claims 100000 x 100000", samples::png_header_only(100000, 100000), 16, 16,
         ImageError::TooLarge},
        {"png header claims 4097 wide", samples::png_header_only(4097, 1), 16, 16, ImageError::TooLarge},
        {"asked wider than 4096", valid_png, 4097, 16, ImageError::TooLarge},
        {"asked taller than 4096", bytes_of(kRedBlueSvg), 16, 5000, ImageError::TooLarge},
        {"asked 0 wide", valid_png, 0, 16, ImageError::EmptySize},
        {"asked negative", bytes_of(kRedBlueSvg), 16, -3, ImageError::EmptySize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        auto img = decode_image(c.bytes, c.w, c.h);
        ASSERT_FALSE(img.has_value());
        EXPECT_EQ(img.error(), c.error);
        // Every error that a case can give must also have a text to show.
        EXPECT_FALSE(image_error_text(img.error()).empty());
        // Refused before decoding: no time spent on the claimed pixels.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

// A listening socket on loopback that nothing should ever connect to.
class Listener {
  public:
    Listener() {
        // The port is left at zero, so the system picks a free one and parallel test runs do not
        // collide.
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // EXPECT, because ASSERT returns from the function and cannot be used in a constructor.
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        // Reads back the address to learn which port was picked.
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd_); }
    int port() const { return port_; }
    // The system completes a connection to a listening socket without accept being called, and the
    // socket then polls as readable. A timeout of zero makes this a look, not a wait.
    bool connected() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(SvgRaster, ReadsNothingFromOutsideTheDocument) {
    kzo::testing::TempDir dir("svg-outside");
    const auto red_png = dir.path() / "red.png";
    // These files have to exist: if they did not, a reader that followed the links would also draw
    // nothing and the test would prove nothing.
    ASSERT_TRUE(write_png(red_png, Image(8, 8, kRed)).has_value());
    {
        // Each temporary stream is closed at the end of its statement, so the contents are on disk
        // before any SVG is read.
        std::ofstream(dir.path() / "red.css") << "rect { fill: #ff0000; }";
        std::ofstream(dir.path() / "red.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg"><rect id="r" width="8" height="8" fill="red"/></svg>)";
    }
    Listener http;
    const std::string file = "file://" + dir.path().string();
    const std::string web = "http://127.0.0.1:" + std::to_string(http.port());
    const std::string head =
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
        R"(xmlns:xi="http://www.w3.org/2001/XInclude" viewBox="0 0 8 8">)";
    // One case for each way out of the document: pictures by URL, by path and over HTTP, a shape
    // used from another file, an imported stylesheet, an XML inclusion and a remote paint. The
    // rectangle under the stylesheet has no fill, so it would show only if the import worked. The
    // last case needs the x delimiter because its text contains a bracket followed by a quote,
    // which would end a plain raw string.
    const std::string cases[] = {
        head + R"(<image width="8" height="8" href=")" + file + R"(/red.png"/></svg>)",
        head + R"(<image width="8" height="8" xlink:href=")" + red_png.string() + R"("/></svg>)",
        head + R"(<image width="8" height="8" href="file:///etc/passwd"/></svg>)",
        head + R"(<use href=")" + file + R"(/red.svg#r"/></svg>)",
        head + R"(<style>@import url(")" + file +
            R"(/red.css");</style><rect width="8" height="8" fill="none"/></svg>)",
        head +
            R"(<text x="0" y="8" font-size="8"><xi:include href="file:///etc/passwd" parse="text"/></text></svg>)",
        head + R"(<image width="8" height="8" href=")" + web + R"(/red.png"/></svg>)",
        head + R"x(<rect width="8" height="8" fill="url()x" + web + R"x(/p.svg#g)"/></svg>)x",
    };
    for (const auto& svg : cases) {
        SCOPED_TRACE(svg);
        auto img = rasterise_svg(bytes_of(svg), 8, 8);
        // Refusing the document and drawing it without the outside part are both accepted.
        if (img) {
            EXPECT_TRUE(all_transparent(*img)) << "something outside was drawn";
        }
    }
    // Asked once after all the cases, since an unaccepted connection stays pending and would still
    // show.
    EXPECT_FALSE(http.connected()) << "the rasteriser connected to a network address";
    // What the document draws itself is drawn.
    auto own = rasterise_svg(bytes_of(head + R"(<rect width="8" height="8" fill="#ff0000"/></svg>)"), 8, 8);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->at(4, 4), kRed);
}

}  // namespace
}  // namespace kzo::ui
