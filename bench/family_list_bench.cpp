// Sorting and encoding a large family list, as the two list tools do.
#include "tools/family_list_result.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace orvik::tools {
namespace {

// About a third of the names start or end outside ASCII, some of them in
// decomposed form, as a large font library holds them.
FamilyList makeNames(std::size_t count) {
    static const char* const stems[] = {
        "Inter", "Roboto", "Open Sans", "Noto Sans", "Source Serif", "inter", "Font/Face",
        "\u00C4rvik", "A\u0308rvik", "\u00C9lan", "E\u0301lan", "\u6E90\u30CE\u89D2", "\u0413\u0435\u043B\u0438\u043E\u0441",
    };
    static const char* const styles[] = {" Regular", " Bold", " Condensed", " \u00DCbersicht", ""};
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::size_t> stem(0, std::size(stems) - 1);
    std::uniform_int_distribution<std::size_t> style(0, std::size(styles) - 1);
    std::uniform_int_distribution<int> number(0, 99999);
    FamilyList names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        names.push_back(std::string(stems[stem(random)]) + " " + std::to_string(number(random)) +
                        styles[style(random)]);
    return names;
}

void sortAndEncodeFamilyList(benchmark::State& state) {
    const auto names = makeNames(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = names;
        state.ResumeTiming();
        benchmark::DoNotOptimize(makeFamilyListResult(std::move(copy)));
    }
}
BENCHMARK(sortAndEncodeFamilyList)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvik::tools
