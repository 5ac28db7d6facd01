// Benchmarks of the register: the jump in both product forms at the printed indices and the
// nonce's largest, the generator on narrow and wide states, and the plain clock.
#include <benchmark/benchmark.h>
#include <gmp.h>
#include <gmpxx.h>

#include "nonce/carryless.hpp"
#include "nonce/register.hpp"
#include "nonce/register_forms.hpp"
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

// 256 * index steps from a 256-bit state, all by the jump; the argument is the index.
template <signing::carryless::Form (*Form)()>
void jump_at_index(benchmark::State& state) {
    const signing::GeneratorSeed seed = seed_of_width(256);
    const signing::carryless::Form form = Form();
    const mpz_class count = 256 * state.range(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            signing::lfsr_advance_with(form, count, seed.initial_state, seed.tap_mask));
    }
}

void BM_JumpPclmul(benchmark::State& state) {
    if (!signing::carryless::has_pclmul()) {
        state.SkipWithError("this processor has no PCLMULQDQ");
        return;
    }
    jump_at_index<signing::carryless::pclmul_form>(state);
}
void BM_JumpPortable(benchmark::State& state) {
    jump_at_index<signing::carryless::portable_form>(state);
}

}  // namespace

BENCHMARK(BM_JumpPclmul)->Arg(43)->Arg(44)->Arg(kNonceIndex);
BENCHMARK(BM_JumpPortable)->Arg(43)->Arg(44)->Arg(kNonceIndex);
BENCHMARK(BM_SecureGenerator145_256Bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SecureGenerator145_MillionBit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSecureGenerator145_256Bit)->Unit(benchmark::kMillisecond);
