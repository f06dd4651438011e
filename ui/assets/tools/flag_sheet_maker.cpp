// Build step: draws the flag sheet, a 512 x 384 picture of 16 x 16 cells of 32 x 24 px, one flag per cell
// in the order given, row by row. `flag_sheet_maker out.png flag.svg...`, or `flag_sheet_maker out.png
// --codes codes.txt flag-folder` for the codes of a file (one a line, "<folder>/<code>.svg"); a flag that
// does not draw leaves its cell empty and is reported.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/images/image.hpp"
#include "ui/core/images/image_decode.hpp"

int main(int argc, char** argv) {
    using namespace kzo::ui;
    if (argc < 2) {
        std::fprintf(stderr, "usage: flag_sheet_maker out.png flag.svg...\n");
        return 2;
    }
    std::vector<std::string> paths(argv + 2, argv + argc);
    if (argc == 5 && std::string_view(argv[2]) == "--codes") {
        paths.clear();
        std::ifstream codes(argv[3]);
        for (std::string code; std::getline(codes, code);)
            if (!code.empty()) paths.push_back(std::string(argv[4]) + "/" + code + ".svg");
    }
    Image sheet(512, 384);
    for (int k = 0; k < static_cast<int>(paths.size()) && k < 256; ++k) {
        std::ifstream in(paths[k], std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        const auto flag = rasterise_svg(bytes, 32, 24);
        if (!flag) {
            std::fprintf(stderr, "flag_sheet_maker: %s does not draw\n", paths[k].c_str());
            continue;
        }
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) sheet.set((k % 16) * 32 + x, (k / 16) * 24 + y, flag->at(x, y));
    }
    if (!write_png(argv[1], sheet)) {
        std::fprintf(stderr, "flag_sheet_maker: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
