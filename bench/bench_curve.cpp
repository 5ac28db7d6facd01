// Benchmarks of the curve layer: the inverse (fast and plain), point doubling and addition, k*G.
#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <vector>

#include "curve/inverse.hpp"
#include "curve/params.hpp"
#include "curve/point.hpp"
#include "plain_inverse.hpp"

namespace {

using signing::CurveParams;
using signing::CurvePoint;

// Times modular inversion, point addition and scalar multiplication with Google Benchmark. Each
// benchmark prepares its operands before its timed loop, so only the curve call and a little loop
// overhead are measured. The curve constants are built once, on first use, and shared by reference
// for the rest of the process.
const CurveParams& params() {
    static const CurveParams curve = signing::curve25519_params();
    return curve;
}

// A fixed pool of 255-bit residues, so every run measures the same inputs.
std::vector<mpz_class> residues(std::size_t count, unsigned long bits) {
    // A new, unseeded generator starts from the same state on each call, so equal arguments give
    // equal values.
    gmp_randclass random(gmp_randinit_default);
    std::vector<mpz_class> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.emplace_back(random.get_z_bits(bits));
    }
    return values;
}

// The inverse is a template argument, so both variants run the same loop on the same inputs.
template <mpz_class (*Inverse)(const mpz_class&, const mpz_class&)>
void inverse_mod_p(benchmark::State& state) {
    const std::vector<mpz_class> values = residues(1024, 255);
    const mpz_class& p = params().prime;
    std::size_t i = 0;
    for (auto _ : state) {
        // The index wraps around the pool: with 1024 values, iteration 1025 reuses values[0].
        // DoNotOptimize keeps the otherwise unused result from being discarded.
        benchmark::DoNotOptimize(Inverse(values[i++ % values.size()], p));
    }
}

void BM_ModInverseFast(benchmark::State& state) { inverse_mod_p<signing::mod_inverse>(state); }
void BM_ModInversePlain(benchmark::State& state) {
    inverse_mod_p<signing::plain::mod_inverse>(state);
}

CurvePoint random_multiple() {
    const CurveParams& c = params();
    return signing::multiply_point(residues(1, 252).front(), c.base_point, c.coeff_a, c.prime);
}

void BM_PointAddDoubling(benchmark::State& state) {
    const CurveParams& c = params();
    const CurvePoint q = random_multiple();
    for (auto _ : state) {
        // Passing q twice makes the operands equal, which is the doubling case.
        benchmark::DoNotOptimize(signing::point_add(q, q, c.coeff_a, c.prime));
    }
}

// The other form on the program's road: G first, a doubled point second.
void BM_PointAddBasePoint(benchmark::State& state) {
    const CurveParams& c = params();
    const CurvePoint q = random_multiple();
    for (auto _ : state) {
        benchmark::DoNotOptimize(signing::point_add(c.base_point, q, c.coeff_a, c.prime));
    }
}

void BM_MultiplyPoint256(benchmark::State& state) {
    const CurveParams& c = params();
    // Setting bit 255 fixes the length of k at exactly 256 bits; the draw alone could have leading
    // zeros.
    const mpz_class k = residues(1, 256).front() | (mpz_class(1) << 255);
    for (auto _ : state) {
        benchmark::DoNotOptimize(signing::multiply_point(k, c.base_point, c.coeff_a, c.prime));
    }
}

}  // namespace

BENCHMARK(BM_ModInverseFast);
BENCHMARK(BM_ModInversePlain);
BENCHMARK(BM_PointAddDoubling);
BENCHMARK(BM_PointAddBasePoint);
BENCHMARK(BM_MultiplyPoint256)->Unit(benchmark::kMicrosecond);
