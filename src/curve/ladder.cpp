// The x-only Montgomery ladder of RFC 7748, section 5, in projective coordinates (X : Z).
#include "curve/ladder.hpp"

#include <gmp.h>

#include <cstdint>
#include <tuple>
#include <utility>

#include "curve/field25519.hpp"

namespace signing {
namespace {

using f25519::Element;

// (A - 2) / 4 for A = 486662.
constexpr std::uint32_t kA24 = 121665;

// x = X / Z; Z = 0 is the point at infinity.
struct Projective {
    Element x;
    Element z;
};

// RFC 7748, section 5: from P and Q, whose difference has x-coordinate u, the pair (2*P, P + Q).
// Operations: 5 mul (one by u), 1 mul by the small constant a24, 4 sqr, 4 add, 4 sub.
std::pair<Projective, Projective> ladder_step(const Projective& p, const Projective& q,
                                              const Element& u) {
    using namespace f25519;
    const Element a = add(p.x, p.z);
    const Element aa = square(a);
    const Element b = sub(p.x, p.z);
    const Element bb = square(b);
    const Element e = sub(aa, bb);
    const Element c = add(q.x, q.z);
    const Element d = sub(q.x, q.z);
    const Element da = mul(d, a);
    const Element cb = mul(c, b);
    const Projective doubled{mul(aa, bb), mul(e, add(aa, mul_small(e, kA24)))};
    const Projective sum{square(add(da, cb)), mul(square(sub(da, cb)), u)};
    return {doubled, sum};
}

}  // namespace

mpz_class ladder_x(const mpz_class& m, const mpz_class& u, unsigned long steps) {
    const Element x1 = f25519::reduced(u);
    // low = j*Q for the bits of m above the current one, high = (j + 1)*Q: high - low is Q. The
    // bit picks the order of the operands where RFC 7748 swaps them in constant time: the program
    // takes no care against timing.
    Projective low{{1}, {}};
    Projective high{x1, {1}};
    for (auto bit = steps; bit-- > 0;) {
        if (mpz_tstbit(m.get_mpz_t(), bit) != 0) {
            std::tie(high, low) = ladder_step(high, low, x1);
        } else {
            std::tie(low, high) = ladder_step(low, high, x1);
        }
    }
    // The one inversion; invert(0) is 0, so the point at infinity gives 0.
    return f25519::to_integer(f25519::mul(low.x, f25519::invert(low.z)));
}

}  // namespace signing
