// Writing an opaque picture: RGB with a table of deflate settings against
// the RGBA writer with libpng's fast setting, CPU time and file size, as
// ratios of the same run (medians of interleaved runs).
//   png_bench PICTURE.png [RUNS]

#include "PngWrite.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Png.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <png.h>
#include <string>
#include <vector>

namespace {

// Times several ways of writing one picture as PNG and prints a Markdown table comparing them.
// main loads the picture, builds a list of candidates, and lets each write the same temporary file
// once per round. A candidate carries its settings in and gathers its CPU times and file size on
// the way. The first candidate is the RGBA writer, and its median time and size divide those of
// every row, so it has to stay at the front of the list.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Hands the bitmap's own memory to libpng's simplified API without conversion. On a little-endian
// machine an AARRGGBB value lies in memory as blue, green, red, alpha, which is what
// PNG_FORMAT_BGRA describes.
void writeRgbaFast(const TBitmap32& bitmap, const std::string& file) {
    png_image image;
    // libpng expects the control structure zeroed, with the version set, before it is used.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.Width());
    image.height = static_cast<png_uint_32>(bitmap.Height());
    image.format = PNG_FORMAT_BGRA;
    image.flags = PNG_IMAGE_FLAG_FAST;
    png_image_write_to_file(&image, file.c_str(), 0, bitmap.Bits(),
                            static_cast<png_int_32>(bitmap.Width() * 4), nullptr);
    png_image_free(&image);
}

// settings matters only when rgba is false. times gains one entry per round, while size is
// overwritten and ends as that of the last round.
struct Candidate {
    std::string name;
    ravlo::graphics::PngSettings settings;
    bool rgba = false;
    std::vector<double> times;
    std::uintmax_t size = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: png_bench PICTURE.png [RUNS]\n");
        return 2;
    }
    TBitmap32 picture;
    LoadBitmap32FromPng(picture, argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("png_bench_" + std::to_string(getpid()) + ".png"))
                                .string();
    std::vector<Candidate> candidates;
    candidates.push_back({"RGBA, libpng fast (before)", {}, true, {}, 0});
    const std::pair<const char*, int> filters[] = {{"none", PNG_FILTER_NONE},
                                                   {"sub", PNG_FILTER_SUB},
                                                   {"up", PNG_FILTER_UP},
                                                   {"paeth", PNG_FILTER_PAETH},
                                                   {"all", PNG_ALL_FILTERS}};
    const std::pair<const char*, int> strategies[] = {
        {"default", Z_DEFAULT_STRATEGY}, {"filtered", Z_FILTERED}, {"rle", Z_RLE}};
    // 3 levels, 3 strategies and 5 filters give 45 RGB candidates, 46 with the baseline.
    for (const int level : {1, 3, 6})
        for (const auto& [strategyName, strategy] : strategies)
            for (const auto& [filterName, filter] : filters)
                candidates.push_back({"RGB, level " + std::to_string(level) + ", " + strategyName +
                                          ", filter " + filterName,
                                      {level, strategy, filter},
                                      false,
                                      {},
                                      0});
    // Rounds are the outer loop, so a slow spell of the machine is spread over the candidates
    // instead of falling on one.
    for (int run = 0; run < runs; ++run)
        for (Candidate& c : candidates) {
            const double start = cpuSeconds();
            if (c.rgba)
                writeRgbaFast(picture, out);
            else
                ravlo::graphics::WriteRgbPng(picture, out, c.settings);
            c.times.push_back(cpuSeconds() - start);
            // Read after the clock has stopped, so the file lookup is not timed.
            c.size = std::filesystem::file_size(out);
        }
    std::filesystem::remove(out);
    // Takes v by value, so sorting leaves the recorded times in order. For an even count it picks
    // the upper middle: 4 runs give index 2, the third smallest. At least one run is guaranteed
    // above, so the index is valid.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double baseTime = median(candidates.front().times);
    const double baseSize = static_cast<double>(candidates.front().size);
    std::printf("%d x %d, opaque %d; medians of %d runs; before: %.2f ms, %ju bytes\n",
                picture.Width(), picture.Height(), ravlo::graphics::Opaque(picture) ? 1 : 0, runs,
                baseTime * 1000, candidates.front().size);
    std::printf("| Writer | time ÷ before | size ÷ before |\n|---|---|---|\n");
    for (const Candidate& c : candidates)
        std::printf("| %s | %.3f | %.3f |\n", c.name.c_str(), median(c.times) / baseTime,
                    static_cast<double>(c.size) / baseSize);
    return 0;
}
