// Benchmarks of the curve layer: the inverse (fast and plain), the ladder that gives r, and the
// whole-integer point addition and k*G that the tests take as its plain form.
#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <vector>

#include "curve/inverse.hpp"
#include "curve/ladder.hpp"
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

// A fixed pool of random integers below 2^bits, so every run measures the same inputs.
std::vector<mpz_class> random_integers(std::size_t count, unsigned long bits) {
    gmp_randclass random(gmp_randinit_default);
    std::vector<mpz_class> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.emplace_back(random.get_z_bits(bits));
    }
    return values;
}

template <mpz_class (*Inverse)(const mpz_class&, const mpz_class&)>
void inverse_mod_p(benchmark::State& state) {
    const std::vector<mpz_class> values = random_integers(1024, 255);
    const mpz_class& p = params().prime;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Inverse(values[i++ % values.size()], p));
    }
}

void BM_ModInverseFast(benchmark::State& state) { inverse_mod_p<signing::mod_inverse>(state); }
void BM_ModInversePlain(benchmark::State& state) {
    inverse_mod_p<signing::plain::mod_inverse>(state);
}

CurvePoint random_multiple() {
    const CurveParams& c = params();
    return signing::multiply_point(random_integers(1, 252).front(), c.base_point, c.coeff_a,
                                   c.prime);
}

void BM_PointAddDoubling(benchmark::State& state) {
    const CurveParams& c = params();
    const CurvePoint q = random_multiple();
    for (auto _ : state) {
        // Passing q twice makes the operands equal, which is the doubling case.
        benchmark::DoNotOptimize(signing::point_add(q, q, c.coeff_a, c.prime));
    }
}

// The other form that multiply_point calls: G first, a doubled point second.
void BM_PointAddBasePoint(benchmark::State& state) {
    const CurveParams& c = params();
    const CurvePoint q = random_multiple();
    for (auto _ : state) {
        benchmark::DoNotOptimize(signing::point_add(c.base_point, q, c.coeff_a, c.prime));
    }
}

void BM_MultiplyPoint256(benchmark::State& state) {
    const CurveParams& c = params();
    const mpz_class k = random_integers(1, 256).front() | (mpz_class(1) << 255);
    for (auto _ : state) {
        benchmark::DoNotOptimize(signing::multiply_point(k, c.base_point, c.coeff_a, c.prime));
    }
}

// r's product as the signing step runs it: x(m*G) for residues m modulo n, over the 253 bits of n.
void BM_LadderBasePoint(benchmark::State& state) {
    const CurveParams& c = params();
    std::vector<mpz_class> scalars = random_integers(64, 256);
    for (mpz_class& m : scalars) {
        m %= c.order;
    }
    const unsigned long steps = mpz_sizeinbase(c.order.get_mpz_t(), 2);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            signing::ladder_x(scalars[i++ % scalars.size()], c.base_point->x, steps));
    }
}

}  // namespace

BENCHMARK(BM_ModInverseFast);
BENCHMARK(BM_ModInversePlain);
BENCHMARK(BM_PointAddDoubling);
BENCHMARK(BM_PointAddBasePoint);
BENCHMARK(BM_MultiplyPoint256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LadderBasePoint)->Unit(benchmark::kMicrosecond);
