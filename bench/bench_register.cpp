// Benchmarks of the register: the nonce's largest index, fast and plain, on narrow and wide states.
#include <benchmark/benchmark.h>
#include <gmp.h>
#include <gmpxx.h>

#include "nonce/register.hpp"
#include "plain_register.hpp"

namespace {

constexpr long kNonceIndex = 145;

// A fixed state of exactly `bits` bits and a 256-bit tap mask, so every run measures the same.
signing::GeneratorSeed seed_of_width(unsigned long bits) {
    gmp_randclass random(gmp_randinit_default);
    random.seed(145);
    mpz_class state = random.get_z_bits(bits);
    mpz_setbit(state.get_mpz_t(), bits - 1);
    return {state, random.get_z_bits(256)};
}

template <mpz_class (*Generator)(const mpz_class&, const mpz_class&, const mpz_class&)>
void generator_at_145(benchmark::State& state, unsigned long bits) {
    const signing::GeneratorSeed seed = seed_of_width(bits);
    const mpz_class index = kNonceIndex;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Generator(index, seed.initial_state, seed.tap_mask));
    }
}

void BM_SecureGenerator145_256Bit(benchmark::State& state) {
    generator_at_145<signing::secure_generator>(state, 256);
}
void BM_SecureGenerator145_MillionBit(benchmark::State& state) {
    generator_at_145<signing::secure_generator>(state, 1000000);
}
void BM_PlainSecureGenerator145_256Bit(benchmark::State& state) {
    generator_at_145<signing::plain::secure_generator>(state, 256);
}

}  // namespace

BENCHMARK(BM_SecureGenerator145_256Bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SecureGenerator145_MillionBit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSecureGenerator145_256Bit)->Unit(benchmark::kMillisecond);
