// Carry-less products of polynomials over GF(2) below x^256: a PCLMULQDQ form and a portable form.
#include "nonce/carryless.hpp"

#include <cstddef>

// The program is built for x86-64; whether the processor has PCLMULQDQ is asked at run time.
#include <immintrin.h>

namespace signing::carryless {

namespace {

using Limb = std::uint64_t;
constexpr unsigned kLimbBits = 64;

struct LimbPair {
    Limb low;
    Limb high;
};

// a * b four bits of b at a time, from a table of a's products with every polynomial below x^4.
// The table leaves out a's top three bits, whose products would not fit a limb; they come back
// as shifted copies of b.
LimbPair limb_product(Limb a, Limb b) {
    const Limb a_low = a & (~Limb{0} >> 3);
    std::array<Limb, 16> table{};
#pragma GCC unroll 16
    for (std::size_t i = 1; i < table.size(); ++i) {
        table[i] = table[i >> 1] << 1 ^ ((i & 1) != 0 ? a_low : 0);
    }
    LimbPair out{table[b & 15], 0};
#pragma GCC unroll 16
    for (unsigned k = 4; k < kLimbBits; k += 4) {
        const Limb part = table[(b >> k) & 15];
        out.low ^= part << k;
        out.high ^= part >> (kLimbBits - k);
    }
#pragma GCC unroll 3
    for (unsigned k = kLimbBits - 3; k < kLimbBits; ++k) {
        const Limb take = Limb{0} - ((a >> k) & 1);
        out.low ^= (b << k) & take;
        out.high ^= (b >> (kLimbBits - k)) & take;
    }
    return out;
}

using Poly128 = std::array<Limb, 2>;

// Karatsuba: (a1 x^64 + a0)(b1 x^64 + b0) from a0 b0, a1 b1 and (a0 + a1)(b0 + b1), three limb
// products instead of four.
std::array<Limb, 4> product_128(const Poly128& a, const Poly128& b) {
    const LimbPair low = limb_product(a[0], b[0]);
    const LimbPair high = limb_product(a[1], b[1]);
    const LimbPair mid = limb_product(a[0] ^ a[1], b[0] ^ b[1]);
    const Limb mid_low = mid.low ^ low.low ^ high.low;
    const Limb mid_high = mid.high ^ low.high ^ high.high;
    return {low.low, low.high ^ mid_low, high.low ^ mid_high, high.high};
}

// The same split once more, on 128-bit halves: nine limb products in all.
Poly512 product_portable(const Poly256& a, const Poly256& b) {
    const Poly128 a0{a[0], a[1]}, a1{a[2], a[3]};
    const Poly128 b0{b[0], b[1]}, b1{b[2], b[3]};
    const auto low = product_128(a0, b0);
    const auto high = product_128(a1, b1);
    const auto mid = product_128({a0[0] ^ a1[0], a0[1] ^ a1[1]}, {b0[0] ^ b1[0], b0[1] ^ b1[1]});
    Poly512 out{};
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] ^= low[i];
        out[i + 2] ^= mid[i] ^ low[i] ^ high[i];
        out[i + 4] ^= high[i];
    }
    return out;
}

// Squaring over GF(2) has no cross terms: coefficient i moves to 2i. The low 32 bits of x are
// spread to the even places.
Limb spread(Limb x) {
    x &= 0xFFFFFFFF;
    x = (x | x << 16) & 0x0000FFFF0000FFFF;
    x = (x | x << 8) & 0x00FF00FF00FF00FF;
    x = (x | x << 4) & 0x0F0F0F0F0F0F0F0F;
    x = (x | x << 2) & 0x3333333333333333;
    x = (x | x << 1) & 0x5555555555555555;
    return x;
}

Poly512 square_portable(const Poly256& a) {
    Poly512 out{};
    for (std::size_t i = 0; i < a.size(); ++i) {
        out[2 * i] = spread(a[i]);
        out[2 * i + 1] = spread(a[i] >> 32);
    }
    return out;
}

// The product of two 128-bit halves x and y as three 128-bit columns: x0 y0, x1 y0 + x0 y1, x1 y1.
struct Columns {
    __m128i low;
    __m128i mid;
    __m128i high;
};

__attribute__((target("pclmul"))) Columns product_128(__m128i x, __m128i y) {
    return {_mm_clmulepi64_si128(x, y, 0x00),
            _mm_xor_si128(_mm_clmulepi64_si128(x, y, 0x01), _mm_clmulepi64_si128(x, y, 0x10)),
            _mm_clmulepi64_si128(x, y, 0x11)};
}

__attribute__((target("pclmul"))) __m128i load(const Limb* limbs) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(limbs));
}

__attribute__((target("pclmul"))) void store(Limb* limbs, __m128i value) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(limbs), value);
}

// Schoolbook on 128-bit halves, sixteen limb products. Column k holds the products a_i b_j with
// i + j = k; limb k of the result is the low half of column k and the high half of column k - 1.
__attribute__((target("pclmul"))) Poly512 product_pclmul(const Poly256& a, const Poly256& b) {
    const __m128i a0 = load(a.data()), a1 = load(a.data() + 2);
    const __m128i b0 = load(b.data()), b1 = load(b.data() + 2);
    const Columns low = product_128(a0, b0);
    const Columns cross0 = product_128(a1, b0);
    const Columns cross1 = product_128(a0, b1);
    const Columns high = product_128(a1, b1);
    const __m128i c1 = low.mid;
    const __m128i c2 = _mm_xor_si128(low.high, _mm_xor_si128(cross0.low, cross1.low));
    const __m128i c3 = _mm_xor_si128(cross0.mid, cross1.mid);
    const __m128i c4 = _mm_xor_si128(high.low, _mm_xor_si128(cross0.high, cross1.high));
    const __m128i c5 = high.mid;
    Poly512 out{};
    store(out.data(), _mm_xor_si128(low.low, _mm_slli_si128(c1, 8)));
    store(out.data() + 2,
          _mm_xor_si128(_mm_xor_si128(c2, _mm_srli_si128(c1, 8)), _mm_slli_si128(c3, 8)));
    store(out.data() + 4,
          _mm_xor_si128(_mm_xor_si128(c4, _mm_srli_si128(c3, 8)), _mm_slli_si128(c5, 8)));
    store(out.data() + 6, _mm_xor_si128(high.high, _mm_srli_si128(c5, 8)));
    return out;
}

__attribute__((target("pclmul"))) Poly512 square_pclmul(const Poly256& a) {
    Poly512 out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const __m128i limb = _mm_cvtsi64_si128(static_cast<long long>(a[i]));
        store(out.data() + 2 * i, _mm_clmulepi64_si128(limb, limb, 0x00));
    }
    return out;
}

}  // namespace

Form portable_form() { return {product_portable, square_portable}; }

bool has_pclmul() { return __builtin_cpu_supports("pclmul"); }

Form pclmul_form() { return {product_pclmul, square_pclmul}; }

Form fastest_form() { return has_pclmul() ? pclmul_form() : portable_form(); }

}  // namespace signing::carryless
