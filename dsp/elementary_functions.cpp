// The elementary functions that no sample loop calls: pow, the double
// trigonometric functions, tan, fmod, and the rare paths of the others.
#include "dsp/elementary_functions.h"

namespace nightjar::math {

namespace {

using namespace detail;

// ---- Exponentials out of the normal range ----

// m * 2^whole for whole in [-2044, 2046]: two factors keep each in range, so
// the product overflows to inf or rounds once into the subnormals.
double scaledByPowerOfTwo(double m, std::int64_t whole) {
  const std::int64_t half = whole / 2;
  return m * powerOfTwo(half) * powerOfTwo(whole - half);
}

}  // namespace

// Beyond |x| = 1100 the results are inf or 0 anyway.
double detail::exp2OfLargeMagnitude(double x) {
  if (x != x) return x;
  const auto [whole, fraction] = splitAtNearest(clamped(x, -1100.0, 1100.0) * 64.0);
  return scaledByPowerOfTwo(exp2MantissaOfSixtyFourths(whole, fraction), whole >> 6);
}

double detail::expOfLargeMagnitude(double x) {
  if (x != x) return x;
  const auto [whole, fraction] = naturalToSixtyFourths(clamped(x, -760.0, 760.0));
  return scaledByPowerOfTwo(exp2MantissaOfSixtyFourths(whole, fraction), whole >> 6);
}

namespace {

// ---- Reduction of angles from 2^20 up (Payne and Hanek) ----

// The bits of 2/pi after the binary point, 64 to a word: bit i has weight
// 2^-i. Enough for the window below at the largest double's exponent.
constexpr std::uint64_t kTwoOverPiBits[] = {
    0xa2f9836e4e441529, 0xfc2757d1f534ddc0, 0xdb6295993c439041, 0xfe5163abdebbc561, 0xb7246e3a424dd2e0,
    0x06492eea09d1921c, 0xfe1deb1cb129a73e, 0xe88235f52ebb4484, 0xe99c7026b45f7e41, 0x3991d639835339f4,
    0x9c845f8bbdf9283b, 0x1ff897ffde05980f, 0xef2f118b5a0a6d1f, 0x6d367ecf27cb09b7, 0x4f463f669e5fea2d,
    0x7527bac7ebe5f17b, 0x3d0739f78a5292ea, 0x6bfb5fb11f8d5d08, 0x56033046fc7b6bab, 0xf0cfbc209af4361d};

// Bits first .. first + 63 of 2/pi, the first one highest; bits before the
// binary point (first < 1) are zero.
std::uint64_t twoOverPiBitsFrom(std::int32_t first) {
  if (first < 1) return first <= -63 ? 0 : kTwoOverPiBits[0] >> (1 - first);
  const std::int32_t word = (first - 1) / 64, shift = (first - 1) % 64;
  if (shift == 0) return kTwoOverPiBits[word];
  return kTwoOverPiBits[word] << shift | kTwoOverPiBits[word + 1] >> (64 - shift);
}

struct Wide {
  std::uint64_t high, low;
};

Wide multiplyWide(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t aLow = a & 0xffffffffu, aHigh = a >> 32, bLow = b & 0xffffffffu, bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xffffffffu) + (highLow & 0xffffffffu);
  return {aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32), middle << 32 | (lowLow & 0xffffffffu)};
}

}  // namespace

// |x| = m 2^e with a 53-bit whole m. In x 2/pi the bits of 2/pi whose weight
// 2^-i has i <= e - 2 only add multiples of 4, so the sum is taken from bit
// e - 1 over a 192-bit window W: x 2/pi = m W 2^-190 modulo 4, so the low 192
// bits of m W hold the quadrant (top two) and the fraction of a quarter turn.
// The bits beyond the window change it by less than 2^-137, far below the
// closest any double comes to a multiple of pi/2 (about 2^-61).
QuarterTurns detail::reduceLargeToQuarterTurns(double x) {
  const std::uint64_t magnitudeBits = bitsOf(x) & 0x7fffffffffffffffu;
  if (magnitudeBits >= 0x7ff0000000000000u) return {0, x - x};
  const auto exponent = static_cast<std::int32_t>(magnitudeBits >> 52) - 1075;
  const std::uint64_t mantissa = (magnitudeBits & 0x000fffffffffffffu) | 0x0010000000000000u;

  const std::int32_t first = exponent - 1;
  const Wide low = multiplyWide(mantissa, twoOverPiBitsFrom(first + 128));
  const Wide middle = multiplyWide(mantissa, twoOverPiBitsFrom(first + 64));
  const std::uint64_t topWord = mantissa * twoOverPiBitsFrom(first);
  std::uint64_t word0 = low.low;
  std::uint64_t word1 = low.high + middle.low;
  std::uint64_t word2 = middle.high + topWord + (word1 < low.high ? 1 : 0);

  // A fraction of half a turn or more becomes the next quadrant minus the
  // rest: the 190-bit complement.
  std::int64_t quadrant = static_cast<std::int64_t>(word2 >> 62);
  word2 &= 0x3fffffffffffffffu;
  const bool negative = (word2 >> 61) != 0;
  if (negative) {
    quadrant += 1;
    word0 = ~word0 + 1;
    word1 = ~word1 + (word0 == 0 ? 1 : 0);
    word2 = (~word2 + (word0 == 0 && word1 == 0 ? 1 : 0)) & 0x3fffffffffffffffu;
  }

  // The leading 64 bits of the fraction, as a double.
  std::int32_t shift = 0;
  while (word2 == 0 && shift < 128) {
    word2 = word1;
    word1 = word0;
    word0 = 0;
    shift += 64;
  }
  while ((word2 >> 63) == 0 && shift < 190) {
    word2 = word2 << 1 | word1 >> 63;
    word1 = word1 << 1 | word0 >> 63;
    word0 <<= 1;
    ++shift;
  }
  const double fraction = static_cast<double>(word2) * powerOfTwo(-62 - shift);
  const double remainder = (negative ? -fraction : fraction) * 0x1.921fb54442d18p+0;
  return x < 0.0 ? QuarterTurns{-quadrant, -remainder} : QuarterTurns{quadrant, remainder};
}

namespace {

// ---- sin, cos and tan in double ----

// sin(r) = r + r z S(z) and cos(r) = 1 + z C(z) with z = r^2, fitted over
// |r| <= pi/4 (times 1.00005): degree 5 for S (relative error 2^-51.7) and 6
// for C (2^-53.7).
double sinLong(double r, double z) {
  return r + r * z *
                 (-0x1.5555555555555p-3 +
                  z * (0x1.1111111110ba4p-7 +
                       z * (-0x1.a01a019e80bb9p-13 +
                            z * (0x1.71de37932fddbp-19 + z * (-0x1.ae6007e24491bp-26 + z * 0x1.5e0a14a13c744p-33)))));
}

double cosLong(double z) {
  return 1.0 +
         z * (-0x1p-1 +
              z * (0x1.5555555555551p-5 +
                   z * (-0x1.6c16c16c15d45p-10 +
                        z * (0x1.a01a019ddb92dp-16 + z * (-0x1.27e4f8e03abd4p-22 +
                                                          z * (0x1.1eea7bf61c1d7p-29 + z * -0x1.8ff81a06d03c8p-37))))));
}

double sinOfQuarterTurnsLong(double x, std::int64_t quarterTurns) {
  const auto [quadrant, r] = reduceToQuarterTurns(x);
  const double z = r * r;
  const std::int64_t turned = quadrant + quarterTurns;
  const double value = (turned & 1) != 0 ? cosLong(z) : sinLong(r, z);
  return (turned & 2) != 0 ? -value : value;
}

bool magnitudeBelow(double x, double limit) { return x > -limit && x < limit; }

}  // namespace

// Below 2^-26 sin x and tan x round to x, and cos x to 1.
double sin(double x) { return magnitudeBelow(x, 0x1p-26) ? x : sinOfQuarterTurnsLong(x, 0); }
double cos(double x) { return sinOfQuarterTurnsLong(x, 1); }

double tan(double x) {
  if (magnitudeBelow(x, 0x1p-27)) return x;
  const auto [quadrant, r] = reduceToQuarterTurns(x);
  const double z = r * r;
  return (quadrant & 1) != 0 ? -cosLong(z) / sinLong(r, z) : sinLong(r, z) / cosLong(z);
}

float tan(float x) {
  const auto [quadrant, r] = reduceToQuarterTurns(x);
  const double z = r * r;
  return static_cast<float>((quadrant & 1) != 0 ? -cosShort(z) / sinShort(r, z) : sinShort(r, z) / cosShort(z));
}

namespace {

// ---- pow ----

// Values as an unevaluated sum high + low, for the logarithm inside pow: an
// error of one ulp in y log2 x would be an error of |y log2 x| ulp in x^y.
struct DoubleDouble {
  double high, low;
};

DoubleDouble twoSum(double a, double b) {
  const double sum = a + b;
  const double bPart = sum - a;
  return {sum, (a - (sum - bPart)) + (b - bPart)};
}

// Veltkamp's split into two halves of at most 26 bits, whose products are
// exact; |a| must stay below 2^996.
DoubleDouble halves(double a) {
  const double spread = 0x1.0000002p27 * a;
  const double high = spread - (spread - a);
  return {high, a - high};
}

// Dekker's exact product.
DoubleDouble twoProduct(double a, double b) {
  const double product = a * b;
  const auto [aHigh, aLow] = halves(a);
  const auto [bHigh, bLow] = halves(b);
  return {product, (((aHigh * bHigh - product) + aHigh * bLow) + aLow * bHigh) + aLow * bLow};
}

constexpr DoubleDouble kLog2OfEWide{0x1.71547652b82fep+0, 0x1.777d0ffda0d24p-56};

// log2 x for positive finite x to about 2^-64 relative, as high + low.
DoubleDouble log2Wide(double x) {
  const bool subnormal = x < 0x1p-1022;
  const LogArgument argument = reduceForLog(subnormal ? x * 0x1p54 : x);
  const auto [rHigh, rLow] = ratioMinusOne(argument);
  const double r = rHigh + rLow;
  const double logCentre = argument.interval.logCentre;
  // log m = log c + r + (the rest); the sum's error is exact as |log c|
  // exceeds |r| wherever log c is not 0.
  const double naturalHigh = logCentre + r;
  const double naturalLow =
      ((logCentre - naturalHigh) + r) + (argument.interval.logCentreLow + ((rHigh - r) + rLow) + logOnePlusTailLong(r));
  const DoubleDouble binary = twoProduct(naturalHigh, kLog2OfEWide.high);
  const double binaryLow = binary.low + (naturalHigh * kLog2OfEWide.low + naturalLow * kLog2OfEWide.high);
  const DoubleDouble sum = twoSum(argument.exponent - (subnormal ? 54.0 : 0.0), binary.high);
  // Renormalised, so that the low part times y stays below an ulp of the product.
  const double low = sum.low + binaryLow;
  const double high = sum.high + low;
  return {high, low - (high - sum.high)};
}

// x^y for positive finite x and finite y.
double powOfPositive(double x, double y) {
  // Beyond 2^64 |y log2 x| exceeds 2900 unless x is 1: the result is 0 or inf.
  if (!magnitudeBelow(y, 0x1p64)) return x == 1.0 ? 1.0 : (x > 1.0) == (y > 0.0) ? kInfinity : 0.0;
  // With x = 2 the path below computes exp2's steps on y exactly; only
  // beyond the normal range do the two part ways.
  if (x == 2.0 && magnitudeBelow(y, 1022.0)) return exp2(y);
  const DoubleDouble logarithm = log2Wide(x);
  const DoubleDouble exponent = twoProduct(y, logarithm.high);
  const double exponentLow = exponent.low + y * logarithm.low;
  const auto [whole, fraction] = splitAtNearest(clamped(exponent.high, -1100.0, 1100.0) * 64.0);
  const double mantissa = exp2MantissaOfSixtyFourths(whole, fraction + exponentLow * 64.0);
  if (magnitudeBelow(exponent.high, 1022.0)) return powerOfTwo(whole >> 6) * mantissa;
  return scaledByPowerOfTwo(mantissa, whole >> 6);
}

// The C standard's special cases around powOfPositive.
template <typename Real>
Real powOf(Real x, Real y) {
  constexpr Real kInf = std::numeric_limits<Real>::infinity();
  const Real yMagnitude = y < 0 ? -y : y;
  if (x > 0 && x < kInf && yMagnitude < kInf) [[likely]]
    return powOfPositive(x, y);
  if (y == 0 || x == 1) return 1;
  if (x != x || y != y) return x + y;
  const Real magnitude = x < 0 ? -x : x;
  if (yMagnitude == kInf) {
    if (magnitude == 1) return 1;
    return (magnitude < 1) == (y < 0) ? kInf : 0;
  }
  // x is now zero, infinite or negative, and y finite and nonzero.
  const bool yWhole = floor(y) == y;
  const Real yHalf = y * Real(0.5);
  const bool yOdd = yWhole && floor(yHalf) != yHalf;
  if (x == 0) {
    if (y < 0) return yOdd ? 1 / x : kInf;
    return yOdd ? x : 0;
  }
  if (magnitude == kInf) {
    const Real result = y < 0 ? 0 : kInf;
    return x < 0 && yOdd ? -result : result;
  }
  if (!yWhole) return std::numeric_limits<Real>::quiet_NaN();
  const Real result = powOfPositive(magnitude, y);
  return yOdd ? -result : result;
}

// ---- fmod ----

constexpr std::uint64_t kSignBit = 0x8000000000000000u;
constexpr std::uint64_t kFractionBits = 0x000fffffffffffffu;
constexpr std::uint64_t kHiddenBit = 0x0010000000000000u;

// A positive finite nonzero magnitude as mantissa in [2^52, 2^53) times
// 2^(exponent - 1075), subnormals included.
struct Normalized {
  std::uint64_t mantissa;
  std::int32_t exponent;
};

Normalized normalized(std::uint64_t magnitudeBits) {
  auto exponent = static_cast<std::int32_t>(magnitudeBits >> 52);
  std::uint64_t mantissa = magnitudeBits & kFractionBits;
  if (exponent != 0) return {mantissa | kHiddenBit, exponent};
  exponent = 1;
  while (mantissa < kHiddenBit) {
    mantissa <<= 1;
    --exponent;
  }
  return {mantissa, exponent};
}

}  // namespace

float detail::powOfUnusual(float x, float y) { return powOf(x, y); }
double pow(double x, double y) { return powOf(x, y); }

// Long division on the mantissas: (mx 2^d) mod my, eleven bits at a time so
// that the shifted remainder fits in 64 bits.
double fmod(double x, double y) {
  const std::uint64_t xBits = bitsOf(x), yBits = bitsOf(y);
  const std::uint64_t sign = xBits & kSignBit;
  const std::uint64_t xMagnitude = xBits & ~kSignBit, yMagnitude = yBits & ~kSignBit;
  constexpr std::uint64_t kInfinityBits = 0x7ff0000000000000u;
  if (yMagnitude == 0 || xMagnitude >= kInfinityBits || yMagnitude > kInfinityBits)
    return std::numeric_limits<double>::quiet_NaN();
  if (xMagnitude < yMagnitude) return x;
  const auto [xMantissa, xExponent] = normalized(xMagnitude);
  const auto [yMantissa, yExponent] = normalized(yMagnitude);
  std::uint64_t remainder = xMantissa % yMantissa;
  for (std::int32_t left = xExponent - yExponent; left > 0;) {
    const std::int32_t step = left < 11 ? left : 11;
    remainder = (remainder << step) % yMantissa;
    left -= step;
  }
  if (remainder == 0) return doubleFromBits(sign);
  // The exact result, remainder 2^(yExponent - 1075), back into a double.
  std::int32_t exponent = yExponent;
  while (remainder < kHiddenBit) {
    remainder <<= 1;
    --exponent;
  }
  const std::uint64_t magnitude = exponent >= 1
                                      ? static_cast<std::uint64_t>(exponent) << 52 | (remainder & kFractionBits)
                                      : remainder >> (1 - exponent);
  return doubleFromBits(sign | magnitude);
}

// Every float remainder is a double remainder, exactly.
float fmod(float x, float y) { return static_cast<float>(fmod(static_cast<double>(x), static_cast<double>(y))); }

}  // namespace nightjar::math
