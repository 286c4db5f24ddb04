// The elementary functions of the synthesizer, computed by our own code so
// that every compiler, C library and target gives the same bits.
//
// Only + - * /, comparisons, truncating conversions and the bits of the
// representation are used, which every IEEE target rounds alike when nothing
// is contracted into fused multiply-adds. Arguments are reduced exactly
// (Cody-Waite with split constants, Payne-Hanek for huge angles), small
// tables of 2^(j/64) and of logarithms narrow the range further, and short
// polynomials in Horner form finish; results are rebuilt from exponent bits.
// The float functions work in double and round once at the end, which keeps
// them within one ulp; the double ones stay within a few ulp. The
// polynomials are minimax fits (Remez exchange in 60-digit arithmetic),
// rounded to double; each comment gives the fitted function, the range and
// the error after rounding. tools/fit_elementary_functions.py prints the
// coefficients and tables. Functions that sample loops call live here so
// that they inline; the rest are in elementary_functions.cpp.
#pragma once

#include <cstdint>
#include <limits>

#include "dsp/bit_cast.h"
#include "dsp/lanes.h"

namespace nightjar::math {

namespace detail {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
inline constexpr double kLog2OfE = 0x1.71547652b82fep+0;
// ln 2 in two parts; the high part has 42 bits, so whole * kLn2High is exact
// for any binary exponent a double can have.
inline constexpr double kLn2High = 0x1.62e42fefa38p-1;
inline constexpr double kLn2Low = 0x1.ef35793c7673p-45;
inline constexpr double kLog10OfE = 0x1.bcb7b1526e50ep-2;
inline constexpr double kLog10Of2High = 0x1.34413509f78p-2;
inline constexpr double kLog10Of2Low = 0x1.fef311f12b358p-46;
inline constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in four parts; the first three have at most 32 bits, so a quadrant
// count below 2^20 times each of them is exact.
inline constexpr double kHalfPi1 = 0x1.921fb544p+0;
inline constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
inline constexpr double kHalfPi3 = 0x1.3198a2ep-69;
inline constexpr double kHalfPi4 = 0x1.b839a252049c1p-104;
// Adding and subtracting 1.5 * 2^52 rounds a double below 2^51 in magnitude
// to a whole number, which the low bits of the sum then hold.
inline constexpr double kRoundingShift = 0x1.8p52;

inline std::uint64_t bitsOf(double x) { return bitCast<std::uint64_t>(x); }
inline double doubleFromBits(std::uint64_t bits) { return bitCast<double>(bits); }
inline std::uint32_t bitsOf(float x) { return bitCast<std::uint32_t>(x); }
inline float floatFromBits(std::uint32_t bits) { return bitCast<float>(bits); }

// |x| as bits, which order like the magnitudes: one integer comparison
// tells a range, infinities and NaN apart.
inline std::uint32_t magnitudeBitsOf(float x) { return bitsOf(x) & 0x7fffffffu; }
inline std::uint64_t magnitudeBitsOf(double x) { return bitsOf(x) & 0x7fffffffffffffffu; }

inline double clamped(double x, double lowest, double highest) {
  x = x < lowest ? lowest : x;  // a NaN stays a NaN
  return x > highest ? highest : x;
}

// ---- Exponentials: 2^t = 2^(whole/64) 2^(fraction/64) ----

struct WholeAndFraction {
  std::int64_t whole;
  double fraction;
};

// t = whole + fraction with whole the whole number nearest to t and fraction
// in [-1/2, 1/2], exactly, for |t| < 2^51; a NaN gives a NaN fraction and no
// undefined behaviour.
inline WholeAndFraction splitAtNearest(double t) {
  const double shifted = t + kRoundingShift;
  return {static_cast<std::int64_t>(bitsOf(shifted) - bitsOf(kRoundingShift)), t - (shifted - kRoundingShift)};
}

// t = whole + fraction with whole = floor(t), for |t| < 2^17, by truncating
// t + 2^17. Where t lies within 2^-36 below a whole number the sum rounds up
// to it, and the fraction comes out that little below 0.
inline WholeAndFraction splitAtFloor(double t) {
  const std::int64_t whole = static_cast<std::int64_t>(t + 0x1p17) - (std::int64_t{1} << 17);
  return {whole, t - static_cast<double>(whole)};
}

// 2^whole for whole in [-1022, 1023].
inline double powerOfTwo(std::int64_t whole) {
  return doubleFromBits((static_cast<std::uint64_t>(whole) + 1023u) << 52);
}

// 2^(j/64) for j = 0 .. 63, rounded to double (as bits, so that a power of
// two can be added to the exponent field), and the remainder 2^(j/64) - high.
inline constexpr std::uint64_t kExp2High[64] = {
    0x3ff0000000000000, 0x3ff02c9a3e778061, 0x3ff059b0d3158574, 0x3ff0874518759bc8, 0x3ff0b5586cf9890f,
    0x3ff0e3ec32d3d1a2, 0x3ff11301d0125b51, 0x3ff1429aaea92de0, 0x3ff172b83c7d517b, 0x3ff1a35beb6fcb75,
    0x3ff1d4873168b9aa, 0x3ff2063b88628cd6, 0x3ff2387a6e756238, 0x3ff26b4565e27cdd, 0x3ff29e9df51fdee1,
    0x3ff2d285a6e4030b, 0x3ff306fe0a31b715, 0x3ff33c08b26416ff, 0x3ff371a7373aa9cb, 0x3ff3a7db34e59ff7,
    0x3ff3dea64c123422, 0x3ff4160a21f72e2a, 0x3ff44e086061892d, 0x3ff486a2b5c13cd0, 0x3ff4bfdad5362a27,
    0x3ff4f9b2769d2ca7, 0x3ff5342b569d4f82, 0x3ff56f4736b527da, 0x3ff5ab07dd485429, 0x3ff5e76f15ad2148,
    0x3ff6247eb03a5585, 0x3ff6623882552225, 0x3ff6a09e667f3bcd, 0x3ff6dfb23c651a2f, 0x3ff71f75e8ec5f74,
    0x3ff75feb564267c9, 0x3ff7a11473eb0187, 0x3ff7e2f336cf4e62, 0x3ff82589994cce13, 0x3ff868d99b4492ed,
    0x3ff8ace5422aa0db, 0x3ff8f1ae99157736, 0x3ff93737b0cdc5e5, 0x3ff97d829fde4e50, 0x3ff9c49182a3f090,
    0x3ffa0c667b5de565, 0x3ffa5503b23e255d, 0x3ffa9e6b5579fdbf, 0x3ffae89f995ad3ad, 0x3ffb33a2b84f15fb,
    0x3ffb7f76f2fb5e47, 0x3ffbcc1e904bc1d2, 0x3ffc199bdd85529c, 0x3ffc67f12e57d14b, 0x3ffcb720dcef9069,
    0x3ffd072d4a07897c, 0x3ffd5818dcfba487, 0x3ffda9e603db3285, 0x3ffdfc97337b9b5f, 0x3ffe502ee78b3ff6,
    0x3ffea4afa2a490da, 0x3ffefa1bee615a27, 0x3fff50765b6e4540, 0x3fffa7c1819e90d8};

// The table keeps its four columns, which the formatter would undo.
// clang-format off
inline constexpr double kExp2Low[64] = {
    0x0.0p+0,                -0x1.19083535b085dp-56, 0x1.d73e2a475b465p-55,  0x1.186be4bb284ffp-57,
    0x1.8a62e4adc610bp-54,   0x1.03a1727c57b53p-59,  -0x1.6c51039449b3ap-54, -0x1.32fbf9af1369ep-54,
    -0x1.19041b9d78a76p-55,  0x1.e5b4c7b4968e4p-55,  0x1.e016e00a2643cp-54,  0x1.dc775814a8495p-55,
    0x1.9b07eb6c70573p-54,   0x1.2bd339940e9d9p-55,  0x1.612e8afad1255p-55,  0x1.0024754db41d5p-54,
    0x1.6f46ad23182e4p-55,   0x1.32721843659a6p-54,  -0x1.63aeabf42eae2p-54, -0x1.5e436d661f5e3p-56,
    0x1.ada0911f09ebcp-55,   -0x1.ef3691c309278p-58, 0x1.89b7a04ef80d0p-59,  0x1.3c1a3b69062f0p-56,
    0x1.d4397afec42e2p-56,   -0x1.4b309d25957e3p-54, -0x1.07abe1db13cadp-55, 0x1.9bb2c011d93adp-54,
    0x1.6324c054647adp-54,   0x1.ba6f93080e65ep-54,  -0x1.383c17e40b497p-54, -0x1.bb60987591c34p-54,
    -0x1.bdd3413b26456p-54,  -0x1.bbe3a683c88abp-57, -0x1.16e4786887a99p-55, -0x1.0245957316dd3p-54,
    -0x1.41577ee04992fp-55,  0x1.05d02ba15797ep-56,  -0x1.d4c1dd41532d8p-54, -0x1.fc6f89bd4f6bap-54,
    0x1.6e9f156864b27p-54,   0x1.5cc13a2e3976cp-55,  -0x1.75fc781b57ebcp-57, -0x1.d185b7c1b85d1p-54,
    0x1.c7c46b071f2bep-56,   -0x1.359495d1cd533p-54, -0x1.d2f6edb8d41e1p-54, 0x1.0fac90ef7fd31p-54,
    0x1.7a1cd345dcc81p-54,   -0x1.2805e3084d708p-57, -0x1.5584f7e54ac3bp-56, 0x1.23dd07a2d9e84p-55,
    0x1.11065895048ddp-55,   0x1.2884dff483cadp-54,  0x1.503cbd1e949dbp-56,  -0x1.cbc3743797a9cp-54,
    0x1.2ed02d75b3707p-55,   0x1.c2300696db532p-54,  -0x1.1a5cd4f184b5cp-54, 0x1.39e8980a9cc8fp-55,
    -0x1.e9c23179c2893p-54,  0x1.dc7f486a4b6b0p-54,  0x1.9d3e12dd8a18bp-54,  0x1.74853f3a5931ep-55};
// clang-format on

// 2^(whole / 64) for whole / 64 in [-1022, 1023], rounded: the table entry
// with the integer part added to its exponent.
inline double powerOfTwoSixtyFourths(std::int64_t whole) {
  return doubleFromBits(kExp2High[whole & 63] + (static_cast<std::uint64_t>(whole >> 6) << 52));
}

// 2^(u/64) - 1 = u Q(u), Q fitted to (2^(u/64) - 1) / u over [-1/2, 1/2] with
// degree 5: relative error 2^-62.5, and 2^-53 once rounded. For double
// results.
template <class Real>
inline Real exp2FractionLong(Real u) {
  return u * (0x1.62e42fefa39efp-7 +
              u * (0x1.ebfbdff82c58fp-15 +
                   u * (0x1.c6b08d7048ec1p-23 +
                        u * (0x1.3b2ab6fba5d04p-31 + u * (0x1.5d88167636696p-40 + u * 0x1.430912f86cd72p-49)))));
}

// The float exponentials and tanh are monotonic by construction: with
// positive arguments and positive coefficients each Horner step can only
// grow, and at each seam between table entries the end of one segment stays
// below the start of the next by far more than the roundings of the table
// and the arithmetic. Fits of degree 2, relative error 2^-29.2, ample for
// float results:
// - over v in [1/2, 3/2], for exp and exp2: 2^(k/64) (1 + q(3/2)) stays below
//   2^((k+1)/64) (1 + q(1/2)) by 3.6e-11 of itself;
// - over u in [0, 1], for tanh, whose e^(2x) - 1 = (s - 1) + s q(u) needs the
//   table entry s = 1 near 0: q(1) stays below 2^(1/64) - 1 by 1.7e-9 of
//   itself, so (s - 1) + s q(1) stays below the next s - 1.
inline double exp2FractionAroundOne(double v) {
  return v * (0x1.62e430f144ea8p-7 + v * (0x1.ebf86498ff486p-15 + v * 0x1.ca66294251804p-23));
}

// Also for lanes of doubles, each lane exactly as a double.
template <class Real>
inline Real exp2FractionFromZero(Real u) {
  return u * (0x1.62e42ff9810cdp-7 + u * (0x1.ebfb2e42cf7b7p-15 + u * 0x1.c88a5403afdbep-23));
}

// 2^(sixtyFourths / 64) rounded to float, for |sixtyFourths| <= 12800: from
// 2^200 on the float result is inf, and from 2^-200 down it is 0. The
// polynomial takes one step of the table more, so that its argument is
// positive.
inline float exp2OfSixtyFourthsToFloat(double sixtyFourths) {
  const auto [nearest, fraction] = splitAtNearest(sixtyFourths);
  const double scale = powerOfTwoSixtyFourths(nearest - 1);
  return static_cast<float>(scale + scale * exp2FractionAroundOne(fraction + 1.0));
}

// 2^((whole + fraction) / 64) / 2^(whole >> 6), in about [1, 2), for
// fraction in about [-1/2, 1/2], with the table's remainder for double
// accuracy.
inline double exp2MantissaOfSixtyFourths(std::int64_t whole, double fraction) {
  const std::int64_t index = whole & 63;
  const double high = doubleFromBits(kExp2High[index]);
  return high + (high * exp2FractionLong(fraction) + kExp2Low[index]);
}

// x / ln 2 in sixty-fourths, as whole + fraction, for |x| < 800 (Cody-Waite:
// ln 2 / 64 is carried to 89 bits, and its high part has 36 bits, so that
// whole times it is exact).
inline WholeAndFraction naturalToSixtyFourths(double x) {
  const double shifted = x * (64.0 * kLog2OfE) + kRoundingShift;
  const double wholeValue = shifted - kRoundingShift;
  const double remainder = (x - wholeValue * 0x1.62e42fefap-7) - wholeValue * 0x1.cf79abc9e3b3ap-46;
  return {static_cast<std::int64_t>(bitsOf(shifted) - bitsOf(kRoundingShift)), remainder * (64.0 * kLog2OfE)};
}

// exp2 and exp where the result leaves the normal range or x is NaN.
double exp2OfLargeMagnitude(double x);
double expOfLargeMagnitude(double x);

// What exp and exp2 give beyond the range where they compute: inf above, 0
// below, and NaN for NaN.
template <typename Real>
Real exponentialBeyondRange(Real x) {
  return x > 0 ? std::numeric_limits<Real>::infinity() : x < 0 ? 0 : x;
}

// ---- Logarithms ----

// Logarithms after Tang: x = 2^exponent m with m in [0.709, 1.418), split
// into 128 intervals by the leading bits of m; each has a centre c whose
// reciprocal has 20 bits, and log x = exponent ln 2 + log c + log(1 + r) with
// r = m / c - 1 = m (1/c) - 1, |r| <= 2^-8. The interval holding 1 has c = 1,
// so that r = m - 1 is exact there and results near 0 keep their relative
// accuracy; the offset below centres it on 1 closely enough that its
// neighbours' logarithms never fall below half their log c.
struct LogInterval {
  double inverseCentre;
  double logCentre;
  double logCentreLow;  // log c - logCentre
};

inline constexpr std::uint64_t kLogOffsetBits = 0x3fe6b00000000000;  // 0.708984375

// The table keeps two intervals a line, which the formatter would undo.
// clang-format off
inline constexpr LogInterval kLogIntervals[128] = {
    {0x1.6816800000000p+0, -0x1.5d5bd9f595f10p-2, 0x1.654169e2111f8p-56}, {0x1.661ec00000000p+0, -0x1.57bf623c8cf29p-2, 0x1.0950440b31e96p-57},
    {0x1.642c800000000p+0, -0x1.522ad0738a1d8p-2, 0x1.8fa945e3d1424p-57}, {0x1.623fa00000000p+0, -0x1.4c9df4617289fp-2, -0x1.bb3eb76832c12p-56},
    {0x1.6058200000000p+0, -0x1.4718f9271bd89p-2, -0x1.97a52bcbd6569p-60}, {0x1.5e75c00000000p+0, -0x1.419b4f3d5e775p-2, -0x1.0dd206e29a1b4p-57},
    {0x1.5c98800000000p+0, -0x1.3c251f7333104p-2, 0x1.2ad528fb57971p-56}, {0x1.5ac0600000000p+0, -0x1.36b692ebe0b2ep-2, -0x1.b3d88d866e120p-56},
    {0x1.58ed200000000p+0, -0x1.314f151d35c42p-2, 0x1.3d6d5c9e62a60p-56}, {0x1.571ee00000000p+0, -0x1.2bef2c4dc88ebp-2, -0x1.f889b0997d5f7p-58},
    {0x1.5555600000000p+0, -0x1.269641134d392p-2, -0x1.e19a588085ad7p-56}, {0x1.5390a00000000p+0, -0x1.21447950eaf88p-2, 0x1.0352d7ae0a4d5p-56},
    {0x1.51d0800000000p+0, -0x1.1bf99a35a6b75p-2, 0x1.12ae0d979ef79p-57}, {0x1.5015000000000p+0, -0x1.16b5c8bacfb53p-2, -0x1.66fb7d35eafe0p-56},
    {0x1.4e5e000000000p+0, -0x1.1178c8227dc7cp-2, 0x1.0fb8fb4d71be9p-57}, {0x1.4cab800000000p+0, -0x1.0c42bc7615d9bp-2, -0x1.14be4f242d641p-58},
    {0x1.4afd600000000p+0, -0x1.07136704d50e0p-2, -0x1.cd16457c0dddep-56}, {0x1.4953a00000000p+0, -0x1.01eaeae26c654p-2, -0x1.dcfbbc5b020adp-56},
    {0x1.47ae200000000p+0, -0x1.f9920ecb39f39p-3, -0x1.f84b0662c78a7p-57}, {0x1.460cc00000000p+0, -0x1.ef5af44dcfe02p-3, 0x1.088f7331ff106p-58},
    {0x1.446f800000000p+0, -0x1.e530c7fe709d2p-3, -0x1.2128aec50baebp-59}, {0x1.42d6600000000p+0, -0x1.db13cc0d4885fp-3, -0x1.aa090a9f8a6f8p-58},
    {0x1.4141400000000p+0, -0x1.d103772655e3bp-3, -0x1.6061e7979bef7p-57}, {0x1.3fb0200000000p+0, -0x1.c700096eff848p-3, 0x1.8c06412b92c3bp-57},
    {0x1.3e22c00000000p+0, -0x1.bd082783bc21dp-3, -0x1.cb58b440627f0p-60}, {0x1.3c99600000000p+0, -0x1.b31daa75bc8e4p-3, 0x1.6311b6e3fa070p-57},
    {0x1.3b13c00000000p+0, -0x1.a93f33c8ab5e3p-3, -0x1.c12fa9b61721cp-57}, {0x1.3991c00000000p+0, -0x1.9f6c2e7089520p-3, -0x1.35833605b33cfp-59},
    {0x1.3813800000000p+0, -0x1.95a5a5cf7013fp-3, -0x1.142afb2a614e8p-58}, {0x1.3698e00000000p+0, -0x1.8beb03b38fe73p-3, -0x1.55aadebeecd25p-58},
    {0x1.3521c00000000p+0, -0x1.823bae5517982p-3, 0x1.17eb795331a50p-57}, {0x1.33ae400000000p+0, -0x1.7898b254446cfp-3, -0x1.ef008965a8b9cp-58},
    {0x1.323e400000000p+0, -0x1.6f0174b75542cp-3, 0x1.8baa06dc7498fp-57}, {0x1.30d1a00000000p+0, -0x1.657556e8be681p-3, 0x1.a17633e4d3c0ep-60},
    {0x1.2f68400000000p+0, -0x1.5bf3b6b5424b2p-3, 0x1.4905f0a40a32ep-61}, {0x1.2e02600000000p+0, -0x1.527e794a1b2b4p-3, 0x1.700f5827a3b85p-61},
    {0x1.2c9fc00000000p+0, -0x1.4914243339ed1p-3, 0x1.08deda083577bp-58}, {0x1.2b40400000000p+0, -0x1.3fb4105991368p-3, 0x1.da8e0cee44290p-57},
    {0x1.29e4200000000p+0, -0x1.3660270156f06p-3, -0x1.852cef6c97929p-58}, {0x1.288b000000000p+0, -0x1.2d1608c8680fap-3, 0x1.499b947b05eb5p-58},
    {0x1.2735000000000p+0, -0x1.23d6c2a49a902p-3, 0x1.70d2c0ce8481ep-57}, {0x1.25e2200000000p+0, -0x1.1aa286e23edc9p-3, 0x1.c953defb83259p-59},
    {0x1.2492400000000p+0, -0x1.1178a8227d47cp-3, 0x1.110e50aac7142p-58}, {0x1.2345600000000p+0, -0x1.08595659e2f0ep-3, 0x1.de31e33e99cf7p-57},
    {0x1.21fb800000000p+0, -0x1.fe89839dbbce6p-4, 0x1.aad5ecca04e3bp-58}, {0x1.20b4800000000p+0, -0x1.ec7470309b600p-4, 0x1.891e9a1afee90p-59},
    {0x1.1f70400000000p+0, -0x1.da72063842e22p-4, -0x1.3e5651b87cac0p-58}, {0x1.1e2f000000000p+0, -0x1.c886301bc0ea3p-4, -0x1.aa7b5fcb201d0p-58},
    {0x1.1cf0600000000p+0, -0x1.b6abecdad2b94p-4, 0x1.09ff8f18641e2p-59}, {0x1.1bb4a00000000p+0, -0x1.a4e72a0b1b5a6p-4, 0x1.5b9c2559e6280p-58},
    {0x1.1a7ba00000000p+0, -0x1.933675d592109p-4, 0x1.43be8589edcabp-58}, {0x1.1945400000000p+0, -0x1.819856f40c9a8p-4, -0x1.c1e34a7b6e3bdp-60},
    {0x1.1811800000000p+0, -0x1.700d20aeac061p-4, 0x1.72610cbd807b0p-61}, {0x1.16e0600000000p+0, -0x1.5e9526d9772c9p-4, -0x1.f0fc1bb6be604p-58},
    {0x1.15b1e00000000p+0, -0x1.4d30bdd206f8cp-4, -0x1.75c16d6e9bc76p-58}, {0x1.1486000000000p+0, -0x1.3be03a7d18c64p-4, -0x1.972cc16490a87p-59},
    {0x1.135c800000000p+0, -0x1.2aa03a4471725p-4, 0x1.d15e8e285094cp-58}, {0x1.1235800000000p+0, -0x1.1972e5145fa47p-4, 0x1.8ef9377de8fa5p-59},
    {0x1.1111200000000p+0, -0x1.085a6b59dd807p-4, 0x1.cf255f7b9141ep-58}, {0x1.0fef000000000p+0, -0x1.eea2fc006b77cp-5, 0x1.3e5273e628117p-59},
    {0x1.0ecf600000000p+0, -0x1.ccb854ddd663cp-5, 0x1.dd953b288548ap-59}, {0x1.0db2000000000p+0, -0x1.aaeded0faacfcp-5, -0x1.79a90f5fb5f96p-61},
    {0x1.0c97200000000p+0, -0x1.894bf149f4503p-5, -0x1.c0dc96a81dea0p-60}, {0x1.0b7e600000000p+0, -0x1.67c78b2d3f3d4p-5, -0x1.cd719cdd6d5f6p-60},
    {0x1.0a68200000000p+0, -0x1.466cc542d0a5ap-5, 0x1.ac69841116b38p-59}, {0x1.0954000000000p+0, -0x1.2530b2f8c883fp-5, 0x1.827f79c8158b5p-59},
    {0x1.0842200000000p+0, -0x1.0417b89e66344p-5, -0x1.e384f04bd174bp-59}, {0x1.0732600000000p+0, -0x1.c63d06c14aa2ap-6, 0x1.ce0457bdc1ca0p-60},
    {0x1.0624e00000000p+0, -0x1.8493028c8bb9fp-6, 0x1.d123e5b7d9bfcp-60}, {0x1.0519800000000p+0, -0x1.432ab25980c41p-6, 0x1.8cda48e559ae8p-60},
    {0x1.0410400000000p+0, -0x1.0205258935647p-6, -0x1.27c392ec151cap-60}, {0x1.0309200000000p+0, -0x1.8246da3884d1ap-7, -0x1.0cefebc602541p-62},
    {0x1.0204000000000p+0, -0x1.00fd57587de71p-7, -0x1.1bbb8196d23bfp-62}, {0x1.0101000000000p+0, -0x1.007f559588335p-8, -0x1.f950e379fe121p-62},
    {0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0}, {0x1.fc08000000000p-1, 0x1.fdfaa6b126789p-8, -0x1.ce682ce31a038p-65},
    {0x1.f81f800000000p-1, 0x1.fc0b0b0fc07e4p-7, -0x1.82f3d703fed4cp-62}, {0x1.f446600000000p-1, 0x1.7b90e87d5c4a3p-6, -0x1.5c02ed7767837p-60},
    {0x1.f07c200000000p-1, 0x1.f82990e783380p-6, 0x1.33e345a474878p-60}, {0x1.ecc0800000000p-1, 0x1.39e82b9fec3a0p-5, -0x1.5c243e29b1a65p-59},
    {0x1.e913200000000p-1, 0x1.774537632e48cp-5, 0x1.189c5532d6361p-59}, {0x1.e573a00000000p-1, 0x1.b42eab1199da3p-5, -0x1.e5888c4dc1676p-60},
    {0x1.e1e1e00000000p-1, 0x1.f0a32c01163a6p-5, 0x1.85f5d07068577p-59}, {0x1.de5d600000000p-1, 0x1.1653e8ea397f3p-4, -0x1.709ddbaca6cd7p-60},
    {0x1.dae6000000000p-1, 0x1.341db961bd9d1p-4, -0x1.b5449cd169766p-58}, {0x1.d77b600000000p-1, 0x1.51b0a1f061c61p-4, 0x1.a4bde8f74265bp-58},
    {0x1.d41d400000000p-1, 0x1.6f0d38ae56bccp-4, -0x1.906c43c2f543dp-58}, {0x1.d0cb600000000p-1, 0x1.8c341f631a2a3p-4, -0x1.4cd620018bdf8p-61},
    {0x1.cd85600000000p-1, 0x1.a9271fa4ae0abp-4, 0x1.94be2e01c350fp-58}, {0x1.ca4b400000000p-1, 0x1.c5e4bcf5bed8bp-4, 0x1.4f6c94a902b1fp-60},
    {0x1.c71c800000000p-1, 0x1.e26ff6e2b12e6p-4, -0x1.6c022a6c8ac26p-60}, {0x1.c3f9000000000p-1, 0x1.fec8831dc133bp-4, -0x1.5b12b97e7a378p-58},
    {0x1.c0e0800000000p-1, 0x1.0d779fcd0a299p-3, 0x1.9877c5f5d38a6p-57}, {0x1.bdd2c00000000p-1, 0x1.1b728b52f6c24p-3, 0x1.47c9c89dc86d9p-58},
    {0x1.bacfa00000000p-1, 0x1.2954eb8200733p-3, 0x1.2e7e07238f390p-57}, {0x1.b7d6c00000000p-1, 0x1.371fd401e90b8p-3, 0x1.de7be62b0b2b0p-58},
    {0x1.b4e8200000000p-1, 0x1.44d2a0ccb7f02p-3, 0x1.9f4187eea93bap-57}, {0x1.b203600000000p-1, 0x1.526e713a1b5a1p-3, -0x1.74670a4f0b95cp-57},
    {0x1.af28600000000p-1, 0x1.5ff33f0a7a014p-3, -0x1.ba979a5110a16p-58}, {0x1.ac57000000000p-1, 0x1.6d6106719d25dp-3, -0x1.caad7be421ecep-57},
    {0x1.a98f000000000p-1, 0x1.7ab860210e209p-3, 0x1.bbf6b2e0c0605p-59}, {0x1.a6d0200000000p-1, 0x1.87f9eb520cbeap-3, -0x1.bf997cf9c7fa2p-57},
    {0x1.a41a400000000p-1, 0x1.9525b1cf456f4p-3, 0x1.d9056c7f8e0d0p-57}, {0x1.a16d400000000p-1, 0x1.a23bbffe2b567p-3, 0x1.9371105cfef01p-59},
    {0x1.9ec8e00000000p-1, 0x1.af3cc2e80c837p-3, -0x1.388f848751cc9p-58}, {0x1.9c2d200000000p-1, 0x1.bc283042d98a7p-3, 0x1.4e1d2fa680548p-58},
    {0x1.9999a00000000p-1, 0x1.c8ff5c79a9e22p-3, -0x1.4f934a2e5eabcp-57}, {0x1.970e400000000p-1, 0x1.d5c264b4fd355p-3, 0x1.70ae1da98b451p-57},
    {0x1.948b000000000p-1, 0x1.e270c6e2b0be6p-3, -0x1.56ecd50915690p-59}, {0x1.920fc00000000p-1, 0x1.ef0aa2bdc665ap-3, 0x1.47656c00ec33dp-57},
    {0x1.8f9c200000000p-1, 0x1.fb9162d5e433bp-3, -0x1.cae7a64e54a4bp-57}, {0x1.8d30200000000p-1, 0x1.040246cb4d2edp-2, 0x1.6b68f5189fa7bp-56},
    {0x1.8acba00000000p-1, 0x1.0a32272739cc5p-2, 0x1.7c9aea8934f83p-56}, {0x1.886e600000000p-1, 0x1.1058bd1ae4ae2p-2, -0x1.9d819228227f2p-56},
    {0x1.8618600000000p-1, 0x1.1675cebaba62ep-2, 0x1.ce6e9563361c2p-61}, {0x1.83c9800000000p-1, 0x1.1c89761699dc3p-2, -0x1.11d3b7f6fad9ep-60},
    {0x1.8181800000000p-1, 0x1.229423bcf7986p-2, -0x1.76f595b40cf5ap-56}, {0x1.7f40600000000p-1, 0x1.2895a0bde86a4p-2, -0x1.0a5b682d74d38p-57},
    {0x1.7d06000000000p-1, 0x1.2e8e0bae12531p-2, -0x1.8ff7863c968a5p-56}, {0x1.7ad2200000000p-1, 0x1.347ddb2987d59p-2, 0x1.5915a1bfb7318p-56},
    {0x1.78a4c00000000p-1, 0x1.3a64db56949b2p-2, -0x1.c61766e7eb650p-57}, {0x1.767dc00000000p-1, 0x1.40432f686b3c6p-2, -0x1.0a9ac1ff59ae5p-56},
    {0x1.745d200000000p-1, 0x1.4618a421c6342p-2, 0x1.f3e5ece010f1cp-56}, {0x1.7242800000000p-1, 0x1.4be60f5777c69p-2, -0x1.252c4b03d3e12p-57},
    {0x1.702e000000000p-1, 0x1.51aae872dfa2dp-2, 0x1.39d256c6a008ep-59}, {0x1.6e1f800000000p-1, 0x1.5767577455fb4p-2, 0x1.520f507f49fa1p-56},
    {0x1.6c16c00000000p-1, 0x1.5d1bdff5809eap-2, 0x1.42368d931d936p-56}, {0x1.6a13c00000000p-1, 0x1.62c8542b9d247p-2, 0x1.7d8a9bce2731ep-57}};
// clang-format on

// log(1 + r) = r + r^2 P(r), P fitted to (log(1 + r) - r) / r^2 over
// |r| <= 2^-8 (times 1.001) on the absolute error: degree 2 (2^-28.3, below
// 2^-36 of the logarithm) for float results, degree 5 (2^-53.4 once rounded,
// below 2^-61 of the logarithm) for double results.
inline double logOnePlusShort(double r) {
  return r + r * r * (-0x1.ffffffffd51c1p-2 + r * (0x1.5555ef3e00776p-2 + r * -0x1.0000d5d099af5p-2));
}

inline double logOnePlusTailLong(double r) {
  return r * r *
         (-0x1p-1 + r * (0x1.5555555555557p-2 +
                         r * (-0x1.ffffffff6f6b9p-3 +
                              r * (0x1.999999988a4a0p-3 + r * (-0x1.5556d61b7ed6fp-3 + r * 0x1.2494112c33f4ap-3)))));
}

// The reduction of a positive normal x.
struct LogArgument {
  double exponent;
  double mantissa;
  const LogInterval& interval;
};

inline LogArgument reduceForLog(double x) {
  const std::uint64_t bits = bitsOf(x);
  const std::uint64_t offset = bits - kLogOffsetBits;
  const std::int64_t exponent = static_cast<std::int64_t>(offset) >> 52;
  return {static_cast<double>(exponent), doubleFromBits(bits - (static_cast<std::uint64_t>(exponent) << 52)),
          kLogIntervals[(offset >> 45) & 127]};
}

// r = m (1/c) - 1 as high + low, the sum exact but for a rounding of 2^-85:
// the mantissa's top 33 bits times the 20-bit reciprocal are exact, and so
// is their difference from 1.
struct RatioMinusOne {
  double high, low;
};

inline RatioMinusOne ratioMinusOne(const LogArgument& argument) {
  const double mantissaHigh = doubleFromBits(bitsOf(argument.mantissa) & 0xfffffffffff00000u);
  const double inverseCentre = argument.interval.inverseCentre;
  return {mantissaHigh * inverseCentre - 1.0, (argument.mantissa - mantissaHigh) * inverseCentre};
}

// log m = log c + log(1 + r), for double results; grouped so that the two
// roundings that matter fall on log c + r and on r itself.
inline double logOfMantissaLong(const LogArgument& argument) {
  const auto [rHigh, rLow] = ratioMinusOne(argument);
  const double r = rHigh + rLow;
  return argument.interval.logCentre + (r + (argument.interval.logCentreLow + logOnePlusTailLong(r)));
}

// For float results r needs no split, nor log c its low part.
inline double logOfMantissaShort(const LogArgument& argument) {
  return argument.interval.logCentre + logOnePlusShort(argument.mantissa * argument.interval.inverseCentre - 1.0);
}

// One integer comparison for the fast path of the logarithms.
inline bool isPositiveNormal(double x) {
  return bitsOf(x) - 0x0010000000000000u < 0x7ff0000000000000u - 0x0010000000000000u;
}

inline bool isPositiveFinite(float x) { return bitsOf(x) - 1u < 0x7f7fffffu; }

// The logarithm of anything but a positive normal number, in any base:
// subnormals are scaled into the normal range, the rest as the C standard
// says.
template <double (*logarithm)(double)>
double logOfUnusual(double x, double logOf2Power54) {
  if (x > 0.0 && x < 0x1p-1022) return logarithm(x * 0x1p54) - logOf2Power54;
  if (x == 0.0) return -kInfinity;
  return x < 0.0 ? std::numeric_limits<double>::quiet_NaN() : x;
}

// ---- Sine, cosine and tangent ----

// sin(r) = r + r z S(z) and cos(r) = 1 + z C(z) with z = r^2, fitted over
// |r| <= pi/4 (times 1.00005), degree 3 each: relative errors 2^-32.4 (S)
// and 2^-30.6 (C), ample for float results.
inline double sinShort(double r, double z) {
  // The product form keeps the sign of a zero.
  return r * (1.0 + z * (-0x1.555555545a98bp-3 +
                         z * (0x1.11110de8dcb8ap-7 + z * (-0x1.a013a0b2cb0c7p-13 + z * 0x1.6dbc28913b5c9p-19))));
}

inline double cosShort(double z) {
  return 1.0 + z * (-0x1.fffffffa9117cp-2 +
                    z * (0x1.55554c9d6aed6p-5 + z * (-0x1.6c0df854b290fp-10 + z * 0x1.9a6ac980ee198p-16)));
}

// x = quadrant pi/2 + remainder with |remainder| <= pi/4; only the quadrant
// modulo 4 is meaningful. NaN and infinities give a NaN remainder.
struct QuarterTurns {
  std::int64_t quadrant;
  double remainder;
};

// For arguments of 2^20 and beyond, with the bits of 2/pi.
QuarterTurns reduceLargeToQuarterTurns(double x);

inline QuarterTurns reduceToQuarterTurns(double x) {
  if (!(x > -0x1p20 && x < 0x1p20)) [[unlikely]]
    return reduceLargeToQuarterTurns(x);
  const double quadrant = (x * kTwoOverPi + kRoundingShift) - kRoundingShift;
  // Each step but the last is exact while the remainder is small, so the
  // remainder keeps its relative accuracy even next to a multiple of pi/2.
  const double remainder =
      (((x - quadrant * kHalfPi1) - quadrant * kHalfPi2) - quadrant * kHalfPi3) - quadrant * kHalfPi4;
  return {static_cast<std::int64_t>(quadrant), remainder};
}

// sin(x + quarterTurns pi/2) in float.
inline float sinOfQuarterTurnsShort(float x, std::int64_t quarterTurns) {
  const auto [quadrant, r] = reduceToQuarterTurns(x);
  const double z = r * r;
  const double sine = sinShort(r, z);
  const double cosine = cosShort(z);
  const std::int64_t turned = quadrant + quarterTurns;
  const double value = (turned & 1) != 0 ? cosine : sine;
  return static_cast<float>((turned & 2) != 0 ? -value : value);
}

}  // namespace detail

// Beyond |x| = 104 the float result is inf or 0.
inline float exp(float x) {
  if (!(detail::magnitudeBitsOf(x) < 0x42d00000u)) [[unlikely]]
    return detail::exponentialBeyondRange(x);
  return detail::exp2OfSixtyFourthsToFloat(x * (64.0 * detail::kLog2OfE));
}

// Beyond |x| = 152 the float result is inf or 0.
inline float exp2(float x) {
  if (!(detail::magnitudeBitsOf(x) < 0x43180000u)) [[unlikely]]
    return detail::exponentialBeyondRange(x);
  return detail::exp2OfSixtyFourthsToFloat(x * 64.0);
}

// Below |x| = 1022 the result is a normal number.
inline double exp2(double x) {
  using namespace detail;
  if (!(magnitudeBitsOf(x) < 0x408ff00000000000u)) [[unlikely]]
    return exp2OfLargeMagnitude(x);
  const auto [whole, fraction] = splitAtNearest(x * 64.0);
  return powerOfTwo(whole >> 6) * exp2MantissaOfSixtyFourths(whole, fraction);
}

// Below |x| = 708 the result is a normal number.
inline double exp(double x) {
  using namespace detail;
  if (!(magnitudeBitsOf(x) < 0x4086200000000000u)) [[unlikely]]
    return expOfLargeMagnitude(x);
  const auto [whole, fraction] = naturalToSixtyFourths(x);
  return powerOfTwo(whole >> 6) * exp2MantissaOfSixtyFourths(whole, fraction);
}

// tanh |x| = 1 - 2 / (e + 2) with e = e^(2|x|) - 1, which never decreases
// with |x|. Below 2^-12 the float result is x itself, from 16 on it is 1.
inline float tanh(float x) {
  using namespace detail;
  const std::uint32_t magnitudeBits = magnitudeBitsOf(x);
  if (magnitudeBits - 0x39800000u >= 0x41800000u - 0x39800000u) [[unlikely]]
    return magnitudeBits < 0x39800000u || magnitudeBits > 0x7f800000u ? x : x < 0.0f ? -1.0f : 1.0f;
  const double magnitude = floatFromBits(magnitudeBits);
  const auto [whole, fraction] = splitAtFloor(magnitude * (128.0 * kLog2OfE));
  const double scale = powerOfTwoSixtyFourths(whole);
  const double expMinusOne = (scale - 1.0) + scale * exp2FractionFromZero(fraction);
  const double tanhOfMagnitude = 1.0 - 2.0 / (expMinusOne + 2.0);
  return static_cast<float>(x < 0.0f ? -tanhOfMagnitude : tanhOfMagnitude);
}

// tanh(float) of four values side by side, each lane exactly as the one
// above (whose sign choice is the sign bit of x: rounding to float is
// symmetric), each step taken for two lanes at once in double.
inline FloatLanes4 tanh(FloatLanes4 x) {
  using namespace detail;
  using BitLanes4 = std::uint32_t __attribute__((vector_size(4 * sizeof(std::uint32_t))));
  using WholeLanes2 = std::int32_t __attribute__((vector_size(2 * sizeof(std::int32_t))));
  const BitLanes4 bits = bitCast<BitLanes4>(x);
  const BitLanes4 magnitudeBits = bits & 0x7fffffffu;
  const auto beyondOrdinary = magnitudeBits - 0x39800000u >= 0x41800000u - 0x39800000u;
  if ((beyondOrdinary[0] | beyondOrdinary[1] | beyondOrdinary[2] | beyondOrdinary[3]) != 0) [[unlikely]]
    return FloatLanes4{tanh(x[0]), tanh(x[1]), tanh(x[2]), tanh(x[3])};
  const FloatLanes4 magnitude = bitCast<FloatLanes4>(magnitudeBits);
  const auto tanhOfMagnitudes = [](FloatLanes2 pair) {
    const DoubleLanes2 t = __builtin_convertvector(pair, DoubleLanes2) * (128.0 * kLog2OfE);
    // splitAtFloor, whose sum stays below 2^31 here.
    const WholeLanes2 whole = __builtin_convertvector(t + 0x1p17, WholeLanes2) - (1 << 17);
    const DoubleLanes2 fraction = t - __builtin_convertvector(whole, DoubleLanes2);
    const DoubleLanes2 scale = {powerOfTwoSixtyFourths(whole[0]), powerOfTwoSixtyFourths(whole[1])};
    const DoubleLanes2 expMinusOne = (scale - 1.0) + scale * exp2FractionFromZero(fraction);
    return __builtin_convertvector(1.0 - 2.0 / (expMinusOne + 2.0), FloatLanes2);
  };
  const FloatLanes2 low = tanhOfMagnitudes(__builtin_shufflevector(magnitude, magnitude, 0, 1));
  const FloatLanes2 high = tanhOfMagnitudes(__builtin_shufflevector(magnitude, magnitude, 2, 3));
  const FloatLanes4 tanhOfMagnitude = __builtin_shufflevector(low, high, 0, 1, 2, 3);
  return bitCast<FloatLanes4>(bitCast<BitLanes4>(tanhOfMagnitude) | (bits & 0x80000000u));
}

// In double the form above loses the relative accuracy of small values, so
// below tanh = 1/3 the quotient e / (e + 2) takes over. e keeps its relative
// accuracy through the whole-number part of the table entry, which is exact,
// and for e^(2|x|) below 2^(1/128) the table entry is 1.
// Below 2^-27 the result is x itself, from 22 on it is 1.
inline double tanh(double x) {
  using namespace detail;
  const std::uint64_t magnitudeBits = magnitudeBitsOf(x);
  if (magnitudeBits - 0x3e40000000000000u >= 0x4036000000000000u - 0x3e40000000000000u) [[unlikely]]
    return magnitudeBits < 0x3e40000000000000u || magnitudeBits > 0x7ff0000000000000u ? x : x < 0.0 ? -1.0 : 1.0;
  const auto [whole, fraction] = splitAtNearest(doubleFromBits(magnitudeBits) * (128.0 * kLog2OfE));
  const double high = doubleFromBits(kExp2High[whole & 63]);
  const double scale = powerOfTwo(whole >> 6);
  const double expMinusOne = (high * scale - 1.0) + scale * (high * exp2FractionLong(fraction) + kExp2Low[whole & 63]);
  const bool small = expMinusOne < 1.0;
  const double tanhOfMagnitude = (small ? expMinusOne : -2.0) / (expMinusOne + 2.0) + (small ? 0.0 : 1.0);
  return x < 0.0 ? -tanhOfMagnitude : tanhOfMagnitude;
}

// Two tanh(double) side by side, each lane exactly as the one above.
inline DoubleLanes2 tanh(DoubleLanes2 x) {
  using namespace detail;
  using BitLanes2 = std::uint64_t __attribute__((vector_size(2 * sizeof(std::uint64_t))));
  const BitLanes2 bits = bitCast<BitLanes2>(x);
  const BitLanes2 magnitudeBits = bits & 0x7fffffffffffffffu;
  const auto beyondOrdinary = magnitudeBits - 0x3e40000000000000u >= 0x4036000000000000u - 0x3e40000000000000u;
  if ((beyondOrdinary[0] | beyondOrdinary[1]) != 0) [[unlikely]]
    return DoubleLanes2{tanh(x[0]), tanh(x[1])};
  const DoubleLanes2 t = bitCast<DoubleLanes2>(magnitudeBits) * (128.0 * kLog2OfE);
  const auto [whole0, fraction0] = splitAtNearest(t[0]);
  const auto [whole1, fraction1] = splitAtNearest(t[1]);
  const DoubleLanes2 fraction = {fraction0, fraction1};
  const DoubleLanes2 high = {doubleFromBits(kExp2High[whole0 & 63]), doubleFromBits(kExp2High[whole1 & 63])};
  const DoubleLanes2 low = {kExp2Low[whole0 & 63], kExp2Low[whole1 & 63]};
  const DoubleLanes2 scale = {powerOfTwo(whole0 >> 6), powerOfTwo(whole1 >> 6)};
  const DoubleLanes2 expMinusOne = (high * scale - 1.0) + scale * (high * exp2FractionLong(fraction) + low);
  const auto small = expMinusOne < 1.0;
  const DoubleLanes2 numerator = small ? expMinusOne : DoubleLanes2{-2.0, -2.0};
  const DoubleLanes2 offset = small ? DoubleLanes2{} : DoubleLanes2{1.0, 1.0};
  const DoubleLanes2 tanhOfMagnitude = numerator / (expMinusOne + 2.0) + offset;
  return bitCast<DoubleLanes2>(bitCast<BitLanes2>(tanhOfMagnitude) | (bits & 0x8000000000000000u));
}

inline double log(double x) {
  using namespace detail;
  if (!isPositiveNormal(x)) [[unlikely]]
    return logOfUnusual<log>(x, 54.0 * 0x1.62e42fefa39efp-1);
  const LogArgument argument = reduceForLog(x);
  const auto [rHigh, rLow] = ratioMinusOne(argument);
  const double r = rHigh + rLow;
  return (argument.exponent * kLn2High + argument.interval.logCentre) +
         (r + ((argument.exponent * kLn2Low + argument.interval.logCentreLow) + logOnePlusTailLong(r)));
}

inline double log2(double x) {
  using namespace detail;
  if (!isPositiveNormal(x)) [[unlikely]]
    return logOfUnusual<log2>(x, 54.0);
  const LogArgument argument = reduceForLog(x);
  return argument.exponent + logOfMantissaLong(argument) * kLog2OfE;
}

inline double log10(double x) {
  using namespace detail;
  if (!isPositiveNormal(x)) [[unlikely]]
    return logOfUnusual<log10>(x, 54.0 * 0x1.34413509f79ffp-2);
  const LogArgument argument = reduceForLog(x);
  return argument.exponent * kLog10Of2High +
         (argument.exponent * kLog10Of2Low + logOfMantissaLong(argument) * kLog10OfE);
}

// Float arguments, subnormals included, are normal doubles.
inline float log(float x) {
  using namespace detail;
  if (!isPositiveFinite(x)) [[unlikely]]
    return static_cast<float>(logOfUnusual<log>(x, 0.0));
  const LogArgument argument = reduceForLog(x);
  return static_cast<float>(argument.exponent * 0x1.62e42fefa39efp-1 + logOfMantissaShort(argument));
}

inline float log2(float x) {
  using namespace detail;
  if (!isPositiveFinite(x)) [[unlikely]]
    return static_cast<float>(logOfUnusual<log2>(x, 0.0));
  const LogArgument argument = reduceForLog(x);
  return static_cast<float>(argument.exponent + logOfMantissaShort(argument) * kLog2OfE);
}

inline float log10(float x) {
  using namespace detail;
  if (!isPositiveFinite(x)) [[unlikely]]
    return static_cast<float>(logOfUnusual<log10>(x, 0.0));
  const LogArgument argument = reduceForLog(x);
  return static_cast<float>(argument.exponent * 0x1.34413509f79ffp-2 + logOfMantissaShort(argument) * kLog10OfE);
}

namespace detail {

// x^y for positive finite x and finite y, in float: the logarithm needs
// neither the low parts nor a split product.
inline float powOfPositive(float x, float y) {
  const LogArgument argument = reduceForLog(x);
  const double exponent = y * (argument.exponent + logOfMantissaShort(argument) * kLog2OfE);
  // From 2^200 on the float result is inf, and from 2^-200 down it is 0.
  if (!(magnitudeBitsOf(exponent) < 0x4069000000000000u)) [[unlikely]]
    return exponent > 0.0 ? std::numeric_limits<float>::infinity() : 0.0f;
  return exp2OfSixtyFourthsToFloat(64.0 * exponent);
}

// pow of zero, negative or infinite x, or infinite y, or NaN, as the C
// standard says.
float powOfUnusual(float x, float y);

}  // namespace detail

// Pitch arithmetic raises 2 to a power all the time. There log2 x is exactly
// 1 with nothing left over, so the general path computes exactly what exp2
// does, at twice the cost.
inline float pow(float x, float y) {
  if (!(detail::isPositiveFinite(x) && detail::magnitudeBitsOf(y) < 0x7f800000u)) [[unlikely]]
    return detail::powOfUnusual(x, y);
  if (x == 2.0f) return exp2(y);
  return detail::powOfPositive(x, y);
}

double pow(double x, double y);

inline float sin(float x) { return detail::sinOfQuarterTurnsShort(x, 0); }
inline float cos(float x) { return detail::sinOfQuarterTurnsShort(x, 1); }
double sin(double x);
double cos(double x);
float tan(float x);
double tan(double x);

// Whole values, by truncating conversion and a step down. Zeros, and
// magnitudes from 2^23 (2^52) up, infinities and NaN, are their own floor;
// ceil x = -floor(-x) then gives the C functions' zero signs too.
inline float floor(float x) {
  if (detail::magnitudeBitsOf(x) - 1u >= 0x4b000000u - 1u) return x;
  const auto whole = static_cast<float>(static_cast<std::int32_t>(x));
  return whole - (whole > x ? 1.0f : 0.0f);
}

inline double floor(double x) {
  if (detail::magnitudeBitsOf(x) - 1u >= 0x4330000000000000u - 1u) return x;
  const auto whole = static_cast<double>(static_cast<std::int64_t>(x));
  return whole - (whole > x ? 1.0 : 0.0);
}

inline float ceil(float x) { return -floor(-x); }
inline double ceil(double x) { return -floor(-x); }

// The binary exponent of a positive normal float, floor(log2 x), read from
// its bits.
inline std::int32_t ilogb(float x) { return static_cast<std::int32_t>(detail::bitsOf(x) >> 23) - 127; }

// The exact remainder x - n y with n = trunc(x / y), as the C function.
float fmod(float x, float y);
double fmod(double x, double y);

}  // namespace nightjar::math
