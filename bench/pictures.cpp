// What drawing another program's picture costs now that each one is drawn in
// a tidemark-picture process of its own: wall time per picture, the process
// start included. It runs on the icon worker, once per program per run, so
// the goal is that a desktop's worth of new programs gets its icons within
// seconds, not that a tick stays short (no tick waits for it).
#include <benchmark/benchmark.h>

#include "../tests/support/bin_dir.hpp"
#include "capture/picture_process.hpp"
#include "goals.hpp"

namespace {

using namespace tidemark;

// A theme icon as drawing programs write them: a few shapes, a gradient and
// a part used twice.
const std::string kThemeSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg"
 xmlns:xlink="http://www.w3.org/1999/xlink" width="48" height="48" viewBox="0 0 48 48">
 <defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#6fa8dc"/><stop offset="1" stop-color="#1c4587"/></linearGradient>
  <circle id="dot" r="4" fill="#fff"/></defs>
 <rect x="4" y="4" width="40" height="40" rx="6" fill="url(#g)"/>
 <use xlink:href="#dot" x="16" y="24"/><use xlink:href="#dot" x="32" y="24"/>
 <path d="M12 36 Q24 44 36 36" stroke="#fff" stroke-width="3" fill="none"/>
</svg>)svg";

ChildPictureDecoder decoder() {
    return ChildPictureDecoder((testing::built_programs_dir() / "tidemark-picture").string());
}

void BM_DrawThemeSvgInItsOwnProcess(benchmark::State& state) {
    ChildPictureDecoder pictures = decoder();
    const PictureFile file{PictureFile::Format::Svg,
                           std::vector<uint8_t>(kThemeSvg.begin(), kThemeSvg.end())};
    for (auto _ : state) {
        auto drawn = pictures.decode(file, kIconSize);
        if (!drawn) state.SkipWithError("the drawing failed");
        benchmark::DoNotOptimize(drawn);
    }
    tidemark::bench::report_goal(state, 0.1);
}
BENCHMARK(BM_DrawThemeSvgInItsOwnProcess)->UseRealTime()->Unit(benchmark::kMillisecond);

// The largest PNG a package may hand over within the decode bound, scaled
// down to a stored icon.
void BM_DrawLargestPngInItsOwnProcess(benchmark::State& state) {
    ChildPictureDecoder pictures = decoder();
    std::vector<uint8_t> pixels(size_t{2048} * 2048 * 4, 200);
    const PictureFile file{PictureFile::Format::Png, bgra_to_png(2048, 2048, pixels).value()};
    for (auto _ : state) {
        auto drawn = pictures.decode(file, kIconSize);
        if (!drawn) state.SkipWithError("the drawing failed");
        benchmark::DoNotOptimize(drawn);
    }
    tidemark::bench::report_goal(state, 0.5);
}
BENCHMARK(BM_DrawLargestPngInItsOwnProcess)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

TIDEMARK_BENCHMARK_MAIN();
