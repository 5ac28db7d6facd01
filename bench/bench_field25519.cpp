// Benchmarks of the four-limb arithmetic modulo 2^255 - 19: the ladder's product and its inversion.
#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <vector>

#include "curve/field25519.hpp"

namespace {

using signing::f25519::Element;

// A fixed pool of residues, so every run measures the same inputs.
std::vector<Element> elements(std::size_t count) {
    gmp_randclass random(gmp_randinit_default);
    std::vector<Element> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(signing::f25519::reduced(random.get_z_bits(256)));
    }
    return values;
}

void BM_FieldMul(benchmark::State& state) {
    const std::vector<Element> values = elements(1024);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            signing::f25519::mul(values[i % values.size()], values[(i + 1) % values.size()]));
        ++i;
    }
}

void BM_FieldInvert(benchmark::State& state) {
    const std::vector<Element> values = elements(1024);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(signing::f25519::invert(values[i++ % values.size()]));
    }
}

}  // namespace

BENCHMARK(BM_FieldMul);
BENCHMARK(BM_FieldInvert);
