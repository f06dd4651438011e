// Build step: draws one SVG picture at several square sizes, each as a PNG file.
// `icon_sizes_maker picture.svg out-prefix size...` writes "{out-prefix}-{size}.png"; a picture that does
// not draw or a file that cannot be written fails the build.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/core/images/image.hpp"
#include "ui/core/images/image_decode.hpp"

int main(int argc, char** argv) {
    using namespace kzo::ui;
    if (argc < 4) {
        std::fprintf(stderr, "usage: icon_sizes_maker picture.svg out-prefix size...\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    for (int k = 3; k < argc; ++k) {
        const int size = std::atoi(argv[k]);
        const auto picture = rasterise_svg(bytes, size, size);
        if (!picture) {
            std::fprintf(stderr, "icon_sizes_maker: %s does not draw at %d\n", argv[1], size);
            return 1;
        }
        const std::string out = std::string(argv[2]) + "-" + std::to_string(size) + ".png";
        if (!write_png(out, *picture)) {
            std::fprintf(stderr, "icon_sizes_maker: cannot write %s\n", out.c_str());
            return 1;
        }
    }
    return 0;
}
