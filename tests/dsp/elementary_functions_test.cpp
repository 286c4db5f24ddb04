// Accuracy of our elementary functions against the C library computed in a
// wider type, over the ranges the synthesizer uses; special values; and the
// monotonicity that envelopes and saturators rely on.
#include "dsp/elementary_functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dsp/bit_cast.h"

namespace nightjar {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Float results may be off by up to two units in the last place; double results by a relative
// 1e-14.
constexpr double kFloatUlps = 2.0;
constexpr double kDoubleRelative = 1e-14;

// Floats and doubles in the order of their values, as unsigned integers, so
// that stepping through a range visits every binade alike.
std::uint64_t orderOf(double x) {
  // Maps bits to an unsigned order that rises with the value: a positive number gets its sign bit
  // set, and a negative one has all bits inverted. +0 maps to 0x8000000000000000 and -0 to
  // 0x7fffffffffffffff, so they are neighbours but distinct, and -infinity lies below every finite
  // value.
  const auto bits = bitCast<std::uint64_t>(x);
  return (bits >> 63) != 0 ? ~bits : bits | 0x8000000000000000u;
}

double doubleAtOrder(std::uint64_t order) {
  // The inverse of orderOf: orders with the top bit set are positive and lose that bit, and the
  // rest are inverted back.
  return bitCast<double>((order >> 63) != 0 ? order & 0x7fffffffffffffffu : ~order);
}

std::uint32_t orderOf(float x) {
  const auto bits = bitCast<std::uint32_t>(x);
  return (bits >> 31) != 0 ? ~bits : bits | 0x80000000u;
}

float floatAtOrder(std::uint32_t order) { return bitCast<float>((order >> 31) != 0 ? order & 0x7fffffffu : ~order); }

// Any two NaNs count as the same whatever their sign or payload. Every other pair must match bit
// for bit, so +0 and -0 differ.
bool sameBits(double a, double b) { return (std::isnan(a) && std::isnan(b)) || orderOf(a) == orderOf(b); }

// The error of a float result in units in the last place of the float
// nearest to the reference.
double floatUlpError(float ours, double reference) {
  // A NaN on one side only is infinitely wrong. An infinity from us is right only when the
  // reference is at least FLT_MAX in size and has the same sign.
  if (std::isnan(reference) || std::isnan(ours)) return std::isnan(reference) == std::isnan(ours) ? 0.0 : kInf;
  if (std::isinf(ours)) return std::fabs(reference) >= FLT_MAX && (ours > 0) == (reference > 0) ? 0.0 : kInf;
  int exponent = 0;
  std::frexp(reference, &exponent);
  // frexp gives reference = m·2^e with m in [0.5, 1), where a float's spacing is 2^(e-24); for
  // 1.0, e = 1 and the ulp is 2^-23. Clamping e at FLT_MIN_EXP holds the ulp at 2^-149, the
  // subnormal spacing, for tiny references.
  const double ulp = std::ldexp(1.0, std::max(exponent, FLT_MIN_EXP) - FLT_MANT_DIG);
  return std::fabs(static_cast<double>(ours) - reference) / ulp;
}

// Relative error of a double result; results in the subnormal range count
// relative to the smallest normal number.
double doubleRelativeError(double ours, long double reference) {
  if (std::isnan(reference) || std::isnan(ours)) return std::isnan(reference) == std::isnan(ours) ? 0.0 : kInf;
  if (std::isinf(ours) || std::isinf(reference)) {
    return ours == static_cast<double>(reference) ? 0.0 : kInf;
  }
  // A result 1e-320 away from a subnormal reference counts as about 1e-320 / 2.2e-308 ≈ 4.5e-13,
  // not as relative to the reference itself.
  const long double scale = std::max(std::fabs(reference), static_cast<long double>(DBL_MIN));
  return static_cast<double>(std::fabs(static_cast<long double>(ours) - reference) / scale);
}

// One row of the accuracy table: the worst error over the samples of a
// function and the argument where it occurs.
enum class Measure { ulps, relative, differences };

// One line of the printed table. worst and limit share the unit named by measure: ulps, relative
// error or a count of differing results.
struct Row {
  std::string function;
  std::string range;
  double worst = 0.0;
  std::string where;
  double limit;
  Measure measure;
};

std::string describe(double x) {
  char text[40];
  // Nine significant digits are enough to tell any two floats apart; doubles print rounded.
  std::snprintf(text, sizeof text, "%.9g", x);
  return text;
}

std::string describe(double x, double y) { return describe(x) + ", " + describe(y); }

// 2^19 = 524288 samples per sweep, taken twice per float or double range: once through the order,
// once uniformly.
constexpr int kSamples = 1 << 19;

// A float function over [lowest, highest]: every binade by stepping through
// the floats in order, and the linear range by uniform draws.
Row measureFloat(const char* name, const std::function<float(float)>& ours, double (*reference)(double), float lowest,
                 float highest, double limitUlps) {
  Row row{name, "[" + describe(lowest) + ", " + describe(highest) + "]", 0.0, "-", limitUlps, Measure::ulps};
  const auto check = [&](float x) {
    const double error = floatUlpError(ours(x), reference(x));
    // A NaN error is kept as the worst, and later errors cannot replace it, since any comparison
    // with NaN is false; the final EXPECT_LE then fails on it.
    if (error > row.worst || std::isnan(error)) row.worst = error, row.where = describe(x);
  };
  // Stepping evenly through the order of the floats gives each binade the same share of the
  // roughly 2^19 points, however narrow it is in value. The step is at least 1 for short ranges,
  // and order >= first stops the loop once the unsigned sum wraps past the top.
  const std::uint32_t first = orderOf(lowest), last = orderOf(highest);
  const std::uint32_t step = std::max<std::uint32_t>(1, (last - first) / kSamples);
  for (std::uint32_t order = first; order <= last && order >= first; order += step) check(floatAtOrder(order));
  // Fixed seeds keep each run's draws, and so any reported argument, the same.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> draw(lowest, highest);
  // The uniform draws put most points where the range is widest in value, the region the order
  // sweep thins out.
  for (int i = 0; i < kSamples; ++i) check(static_cast<float>(draw(random)));
  return row;
}

Row measureDouble(const char* name, const std::function<double(double)>& ours, long double (*reference)(long double),
                  double lowest, double highest, double limit) {
  // Same as measureFloat, with long double references, relative error and the 64-bit order.
  Row row{name, "[" + describe(lowest) + ", " + describe(highest) + "]", 0.0, "-", limit, Measure::relative};
  const auto check = [&](double x) {
    const double error = doubleRelativeError(ours(x), reference(x));
    if (error > row.worst || std::isnan(error)) row.worst = error, row.where = describe(x);
  };
  const std::uint64_t first = orderOf(lowest), last = orderOf(highest);
  const std::uint64_t step = std::max<std::uint64_t>(1, (last - first) / kSamples);
  for (std::uint64_t order = first; order <= last && order >= first; order += step) check(doubleAtOrder(order));
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> draw(lowest, highest);
  for (int i = 0; i < kSamples; ++i) check(draw(random));
  return row;
}

// pow over a box of bases and exponents, the bases drawn on a log scale.
template <typename Real>
Row measurePow(const char* name, double lowestBase, double highestBase, double lowestPower, double highestPower,
               double limit) {
  const bool isFloat = sizeof(Real) == sizeof(float);
  Row row{name,  "x in [" + describe(lowestBase, highestBase) + "], y in [" + describe(lowestPower, highestPower) + "]",
          0.0,   "-",
          limit, isFloat ? Measure::ulps : Measure::relative};
  std::mt19937_64 random(13);
  // Bases are drawn uniformly in their logarithm, so each decade between the limits gets as many.
  // With equal limits, as in the base 10 and base 2 rows, every base is the same.
  std::uniform_real_distribution<double> logBase(std::log(lowestBase), std::log(highestBase));
  std::uniform_real_distribution<double> power(lowestPower, highestPower);
  for (int i = 0; i < kSamples; ++i) {
    const auto x = static_cast<Real>(std::exp(logBase(random)));
    const auto y = static_cast<Real>(power(random));
    const Real result = math::pow(x, y);
    // Float results are judged against the double pow of the same float arguments, and double
    // results against long double pow.
    const double error = isFloat ? floatUlpError(static_cast<float>(result), std::pow(double(x), double(y)))
                                 : doubleRelativeError(result, std::pow(static_cast<long double>(x), y));
    if (error > row.worst || std::isnan(error)) row.worst = error, row.where = describe(x, y);
  }
  return row;
}

// floor, ceil and fmod must equal the C library's bit for bit; the row counts
// the results that differ.
template <typename Real>
Row measureExact(const char* name, const std::function<Real(Real)>& ours, const std::function<Real(Real)>& reference,
                 Real lowest, Real highest, int samples = kSamples) {
  Row row{name, "[" + describe(lowest) + ", " + describe(highest) + "]", 0.0, "-", 0.0, Measure::differences};
  const auto check = [&](Real x) {
    // worst counts every differing result; where keeps the last such argument.
    if (!sameBits(ours(x), reference(x))) row.worst += 1.0, row.where = describe(x);
  };
  const auto first = orderOf(lowest), last = orderOf(highest);
  // The same order sweep as measureFloat, with samples points, so it works for any range in either
  // type; Real picks the decoder below.
  const decltype(first) step = std::max<decltype(first)>(1, (last - first) / samples);
  for (auto order = first; order <= last && order >= first; order += step) {
    if constexpr (sizeof(Real) == sizeof(float)) {
      check(floatAtOrder(order));
    } else {
      check(doubleAtOrder(order));
    }
  }
  return row;
}

TEST(ElementaryFunctions, AccuracyOverTheSynthesizersRanges) {
  using F = float (*)(float);
  using D = double (*)(double);
  // Wrapping through the pointer types F and D picks the float or double overload of each
  // overloaded name.
  const auto mf = [](F f) { return std::function<float(float)>(f); };
  const auto md = [](D f) { return std::function<double(double)>(f); };
  constexpr float kFloatMax = FLT_MAX;
  constexpr double kDoubleMax = DBL_MAX;
  const float kFloatTiny = std::numeric_limits<float>::denorm_min();
  const double kDoubleTiny = std::numeric_limits<double>::denorm_min();
  // Just below pi/2 in each type: the prewarp's range.
  const float kBelowHalfPiFloat = 1.5707962f;
  const double kBelowHalfPi = 1.5707963267948963;
  // The exp and exp2 ranges run from where the result underflows, through the subnormals, to just
  // short of overflow. The log ranges span every positive finite value, and the every-binade rows
  // reach the largest arguments of sin and cos.
  std::vector<Row> rows = {
      measureFloat("exp (float)", mf(math::exp), std::exp, -104.0f, 88.7f, kFloatUlps),
      measureFloat("exp2 (float)", mf(math::exp2), std::exp2, -150.0f, 127.99f, kFloatUlps),
      measureFloat("tanh (float)", mf(math::tanh), std::tanh, -20.0f, 20.0f, kFloatUlps),
      measureFloat("log (float)", mf(math::log), std::log, kFloatTiny, kFloatMax, kFloatUlps),
      measureFloat("log2 (float)", mf(math::log2), std::log2, kFloatTiny, kFloatMax, kFloatUlps),
      measureFloat("log10 (float)", mf(math::log10), std::log10, kFloatTiny, kFloatMax, kFloatUlps),
      measureFloat("sin (float)", mf(math::sin), std::sin, -8192.0f, 8192.0f, kFloatUlps),
      measureFloat("cos (float)", mf(math::cos), std::cos, -8192.0f, 8192.0f, kFloatUlps),
      measureFloat("sin (float), every binade", mf(math::sin), std::sin, -kFloatMax, kFloatMax, kFloatUlps),
      measureFloat("tan (float)", mf(math::tan), std::tan, 0.0f, kBelowHalfPiFloat, kFloatUlps),
      measureFloat("tan (float), wide", mf(math::tan), std::tan, -8192.0f, 8192.0f, kFloatUlps),
      measurePow<float>("pow (float), base 10", 10.0, 10.0, -8.0, 3.0, kFloatUlps),
      measurePow<float>("pow (float), base 2", 2.0, 2.0, -150.0, 128.0, kFloatUlps),
      measurePow<float>("pow (float)", 1e-3, 1e3, -12.0, 12.0, kFloatUlps),
      measurePow<float>("pow (float), small bases", 1e-6, 1.0, 0.0, 400.0, kFloatUlps),
      measureDouble("exp (double)", md(math::exp), std::exp, -745.0, 709.7, kDoubleRelative),
      measureDouble("exp2 (double)", md(math::exp2), std::exp2, -1074.0, 1023.99, kDoubleRelative),
      measureDouble("tanh (double)", md(math::tanh), std::tanh, -40.0, 40.0, kDoubleRelative),
      measureDouble("log (double)", md(math::log), std::log, kDoubleTiny, kDoubleMax, kDoubleRelative),
      measureDouble("log2 (double)", md(math::log2), std::log2, kDoubleTiny, kDoubleMax, kDoubleRelative),
      measureDouble("log10 (double)", md(math::log10), std::log10, kDoubleTiny, kDoubleMax, kDoubleRelative),
      measureDouble("log (double), near 1", md(math::log), std::log, 0.75, 1.5, kDoubleRelative),
      measureDouble("sin (double)", md(math::sin), std::sin, -1e4, 1e4, kDoubleRelative),
      measureDouble("cos (double)", md(math::cos), std::cos, -1e4, 1e4, kDoubleRelative),
      measureDouble("sin (double), every binade", md(math::sin), std::sin, -kDoubleMax, kDoubleMax, kDoubleRelative),
      measureDouble("cos (double), every binade", md(math::cos), std::cos, -kDoubleMax, kDoubleMax, kDoubleRelative),
      measureDouble("tan (double)", md(math::tan), std::tan, 0.0, kBelowHalfPi, kDoubleRelative),
      measureDouble("tan (double), wide", md(math::tan), std::tan, -1e4, 1e4, kDoubleRelative),
      measurePow<double>("pow (double), base 10", 10.0, 10.0, -15.0, 15.0, kDoubleRelative),
      measurePow<double>("pow (double), base 2", 2.0, 2.0, -1074.0, 1023.0, kDoubleRelative),
      measurePow<double>("pow (double)", 1e-3, 1e3, -100.0, 100.0, kDoubleRelative),
      measurePow<double>("pow (double), small bases", 1e-6, 1.0, 0.0, 400.0, kDoubleRelative),
      measureExact<float>("floor (float)", mf(math::floor), mf(std::floor), -kFloatMax, kFloatMax),
      measureExact<float>("ceil (float)", mf(math::ceil), mf(std::ceil), -kFloatMax, kFloatMax),
      measureExact<double>("floor (double)", md(math::floor), md(std::floor), -kDoubleMax, kDoubleMax),
      measureExact<double>("ceil (double)", md(math::ceil), md(std::ceil), -kDoubleMax, kDoubleMax),
  };
  // Phases: positions up to 1e7 in lengths from 1 to 65536; and the
  // longest divisions, by a subnormal and by a huge length.
  std::mt19937_64 lengths(17);
  std::uniform_real_distribution<double> length(1.0, 65536.0);
  // A subnormal divisor (2^-1060) and a huge one (3e300), then 14 random lengths: 16 divisors, as
  // the row labels say.
  std::vector<double> divisors = {0x1p-1060, 3.0e300};
  for (int i = 0; i < 14; ++i) divisors.push_back(length(lengths));
  // 16 × 2^15 = 2^19, the same total as one ordinary sweep.
  constexpr int kFmodSamples = 1 << 15;
  const std::string byDivisors = " by 16 lengths";
  Row fmodRows[] = {
      {"fmod (double)", "[" + describe(-kDoubleMax, kDoubleMax) + "]" + byDivisors, 0.0, "-", 0.0,
       Measure::differences},
      {"fmod (double), phases", "[-1e7, 1e7]" + byDivisors, 0.0, "-", 0.0, Measure::differences},
      {"fmod (float)", "[" + describe(-kFloatMax, kFloatMax) + "]" + byDivisors, 0.0, "-", 0.0, Measure::differences}};
  for (const double divisor : divisors) {
    const auto ours = [divisor](double x) { return math::fmod(x, divisor); };
    const auto theirs = [divisor](double x) { return std::fmod(x, divisor); };
    const auto oursFloat = [divisor](float x) { return math::fmod(x, static_cast<float>(divisor)); };
    const auto theirsFloat = [divisor](float x) { return std::fmod(x, static_cast<float>(divisor)); };
    // For each divisor the three ranges are swept at once. Their difference counts add into the
    // matching rows, and where names the latest divisor with a difference.
    const Row measured[] = {measureExact<double>("", ours, theirs, -kDoubleMax, kDoubleMax, kFmodSamples),
                            measureExact<double>("", ours, theirs, -1e7, 1e7, kFmodSamples),
                            measureExact<float>("", oursFloat, theirsFloat, -kFloatMax, kFloatMax, kFmodSamples)};
    for (int i = 0; i < 3; ++i) {
      fmodRows[i].worst += measured[i].worst;
      if (measured[i].worst > 0.0) fmodRows[i].where = measured[i].where + " by " + describe(divisor);
    }
  }
  rows.insert(rows.end(), std::begin(fmodRows), std::end(fmodRows));

  std::printf("%-28s %-52s %-14s %-26s %s\n", "function", "range", "max error", "at", "limit");
  for (const Row& row : rows) {
    char error[32];
    // The error column's format follows the row's measure: ulps with three decimals, relative
    // error in exponent form, differences as a whole count.
    const char* format = row.measure == Measure::ulps       ? "%.3f ulp"
                         : row.measure == Measure::relative ? "%.2e"
                                                            : "%.0f differ";
    std::snprintf(error, sizeof error, format, row.worst);
    std::printf("%-28s %-52s %-14s %-26s %g\n", row.function.c_str(), row.range.c_str(), error, row.where.c_str(),
                row.limit);
    // EXPECT_LE does not stop the loop, so every row is printed even after a failure.
    EXPECT_LE(row.worst, row.limit) << row.function << " over " << row.range << ", worst at " << row.where;
  }
  // Flushed so the table is out before the framework's own report.
  std::fflush(stdout);
}

// The special values the C standard gives each function, as the C library
// returns them: NaN, zeros and infinities bit for bit, anything else within
// the accuracy limits.
TEST(ElementaryFunctions, SpecialValuesAsTheCStandardGivesThem) {
  // Zeros of both signs, the smallest subnormal, DBL_MIN, huge values, infinities and NaNs of both
  // signs, and the points just past the overflow and underflow of exp and exp2.
  const double kDoubleInputs[] = {0.0,    -0.0,    1.0,   -1.0,   0.5,   4.9e-324, -4.9e-324, 2.2e-308,
                                  1e-300, -1e-300, 1e-20, -1e-20, 1e300, -1e300,   DBL_MAX,   -DBL_MAX,
                                  kInf,   -kInf,   kNaN,  -kNaN,  710.0, -746.0,   1025.0,    -1080.0};
  using Unary = std::function<double(double)>;
  const std::pair<const char*, std::pair<Unary, Unary>> functions[] = {
      {"exp", {[](double x) { return math::exp(x); }, [](double x) { return std::exp(x); }}},
      {"exp2", {[](double x) { return math::exp2(x); }, [](double x) { return std::exp2(x); }}},
      {"tanh", {[](double x) { return math::tanh(x); }, [](double x) { return std::tanh(x); }}},
      {"log", {[](double x) { return math::log(x); }, [](double x) { return std::log(x); }}},
      {"log2", {[](double x) { return math::log2(x); }, [](double x) { return std::log2(x); }}},
      {"log10", {[](double x) { return math::log10(x); }, [](double x) { return std::log10(x); }}},
      {"sin", {[](double x) { return math::sin(x); }, [](double x) { return std::sin(x); }}},
      {"cos", {[](double x) { return math::cos(x); }, [](double x) { return std::cos(x); }}},
      {"tan", {[](double x) { return math::tan(x); }, [](double x) { return std::tan(x); }}},
      {"floor", {[](double x) { return math::floor(x); }, [](double x) { return std::floor(x); }}},
      {"ceil", {[](double x) { return math::ceil(x); }, [](double x) { return std::ceil(x); }}},
  };
  const auto expectLikeTheCLibrary = [](const std::string& call, double ours, double theirs, bool isFloat) {
    // Where the C library returns NaN, a zero or an infinity, ours must have the same bits, so the
    // sign of a zero or infinity counts, while any NaN matches any NaN. Other results need only
    // meet the usual accuracy limit.
    if (std::isnan(theirs) || theirs == 0.0 || std::isinf(theirs)) {
      EXPECT_TRUE(sameBits(ours, theirs)) << call << " gives " << ours << ", the C library " << theirs;
    } else if (isFloat) {
      EXPECT_LE(floatUlpError(static_cast<float>(ours), theirs), kFloatUlps) << call;
    } else {
      EXPECT_LE(doubleRelativeError(ours, theirs), kDoubleRelative) << call << " gives " << ours;
    }
  };
  for (const auto& [name, pair] : functions) {
    for (const double x : kDoubleInputs) {
      expectLikeTheCLibrary(std::string(name) + "(" + describe(x) + ")", pair.first(x), pair.second(x), false);
    }
  }
  const float kFloatInputs[] = {0.0f,  -0.0f,  1.0f,     -1.0f,     1e-45f, -1e-45f, 1.2e-38f, 1e-20f, -1e-20f,
                                3e38f, -3e38f, INFINITY, -INFINITY, NAN,    89.0f,   -104.0f,  129.0f, -151.0f};
  using FloatUnary = std::function<float(float)>;
  const std::pair<const char*, std::pair<FloatUnary, Unary>> floatFunctions[] = {
      {"exp", {[](float x) { return math::exp(x); }, [](double x) { return std::exp(x); }}},
      {"exp2", {[](float x) { return math::exp2(x); }, [](double x) { return std::exp2(x); }}},
      {"tanh", {[](float x) { return math::tanh(x); }, [](double x) { return std::tanh(x); }}},
      {"log", {[](float x) { return math::log(x); }, [](double x) { return std::log(x); }}},
      {"log2", {[](float x) { return math::log2(x); }, [](double x) { return std::log2(x); }}},
      {"log10", {[](float x) { return math::log10(x); }, [](double x) { return std::log10(x); }}},
      {"sin", {[](float x) { return math::sin(x); }, [](double x) { return std::sin(x); }}},
      {"cos", {[](float x) { return math::cos(x); }, [](double x) { return std::cos(x); }}},
      {"tan", {[](float x) { return math::tan(x); }, [](double x) { return std::tan(x); }}},
      {"floor", {[](float x) { return math::floor(x); }, [](double x) { return std::floor(x); }}},
      {"ceil", {[](float x) { return math::ceil(x); }, [](double x) { return std::ceil(x); }}},
  };
  for (const auto& [name, pair] : floatFunctions) {
    for (const float x : kFloatInputs) {
      // The double reference is rounded to float before the check, so a result the float type
      // cannot hold is judged as float would hold it. exp2 at -151 gives 2^-151 in double, which
      // rounds to +0 in float, so ours must return exactly +0.
      const double theirs = static_cast<float>(pair.second(x));
      expectLikeTheCLibrary(std::string(name) + "f(" + describe(x) + ")", pair.first(x), theirs, true);
    }
  }

  const double kPowInputs[] = {0.0, -0.0, 1.0,   -1.0, 0.5,   -0.5, 2.0,  -2.0,
                               3.0, -3.0, 1e300, kInf, -kInf, kNaN, 0.25, 1e-310};
  // Every ordered pair of the 16 values, 256 in all, goes through pow and fmod in double, and
  // again with both arguments rounded to float.
  for (const double x : kPowInputs) {
    for (const double y : kPowInputs) {
      const std::string call = "pow(" + describe(x, y) + ")";
      expectLikeTheCLibrary(call, math::pow(x, y), std::pow(x, y), false);
      const auto xf = static_cast<float>(x), yf = static_cast<float>(y);
      expectLikeTheCLibrary(call + " in float", math::pow(xf, yf), static_cast<float>(std::pow(xf, yf)), true);
      expectLikeTheCLibrary("fmod(" + describe(x, y) + ")", math::fmod(x, y), std::fmod(x, y), false);
      expectLikeTheCLibrary("fmodf(" + describe(x, y) + ")", math::fmod(xf, yf), std::fmod(xf, yf), true);
    }
  }
}

// Envelopes and gains rely on exp and exp2 never stepping back, saturators on
// tanh; both are monotonic by construction in float, which is checked on
// every float around each seam of the argument reduction (where the table
// entry changes) and with a stride elsewhere. tanh is checked on every float
// from 1/4, below which its reduction has no seam, to where it reaches 1;
// around 2^-12, where it stops returning x; and for oddness.
TEST(ElementaryFunctions, MonotonicWhereCallersRelyOnIt) {
  // Walks the floats between from and to in order, by stride. It reports only the first fall, so a
  // broken function gives one failure, not thousands.
  const auto expectRising = [](const char* name, float (*f)(float), float from, float to, std::uint32_t stride) {
    float previousX = from, previous = f(from);
    for (std::uint32_t order = orderOf(from) + stride; order <= orderOf(to); order += stride) {
      const float x = floatAtOrder(order), value = f(x);
      if (value < previous) {
        ADD_FAILURE() << name << " falls from " << previousX << " to " << x;
        return;
      }
      previousX = x, previous = value;
    }
  };
  // The seams of the float exponentials lie halfway between sixty-fourths.
  for (int sixtyFourths = -150 * 64; sixtyFourths <= 128 * 64; ++sixtyFourths) {
    // The sixty-fourths run from -150 to 128, giving 17793 seams. Each is stepped through every
    // float from 64 below to 64 above, once for exp2 and once, scaled by ln 2, for exp.
    const double seam = (sixtyFourths + 0.5) / 64.0;
    const auto exp2Seam = static_cast<float>(seam);
    expectRising("exp2", math::exp2, floatAtOrder(orderOf(exp2Seam) - 64), floatAtOrder(orderOf(exp2Seam) + 64), 1);
    const auto expSeam = static_cast<float>(seam * 0.6931471805599453);
    expectRising("exp", math::exp, floatAtOrder(orderOf(expSeam) - 64), floatAtOrder(orderOf(expSeam) + 64), 1);
  }
  // Between the seams, a stride of 997 floats spot-checks each whole range, past where each
  // function underflows and overflows.
  expectRising("exp2", math::exp2, -151.0f, 129.0f, 997);
  expectRising("exp", math::exp, -105.0f, 89.0f, 997);
  expectRising("tanh", math::tanh, 0.0f, 0.25f, 997);
  expectRising("tanh", math::tanh, 0x1.ffp-13f, 0x1.01p-12f, 1);
  expectRising("tanh", math::tanh, 0.25f, 10.0f, 1);

  // Oddness is checked exactly: tanh(-x) must be the negation of tanh(x), and FAIL ends the test
  // at the first break.
  for (std::uint32_t order = orderOf(0.0f); order <= orderOf(10.0f); order += 997) {
    const float x = floatAtOrder(order);
    if (math::tanh(-x) != -math::tanh(x)) FAIL() << "tanh is not odd at " << x;
  }
  // At 9.1 and 1e30 in float and at 19.1 and -1e300 in double, tanh returns exactly ±1, and 1e-10
  // comes back unchanged in both types.
  EXPECT_EQ(math::tanh(9.1f), 1.0f);
  EXPECT_EQ(math::tanh(-9.1f), -1.0f);
  EXPECT_EQ(math::tanh(1e30f), 1.0f);
  EXPECT_EQ(math::tanh(19.1), 1.0);
  EXPECT_EQ(math::tanh(-1e300), -1.0);
  EXPECT_EQ(math::tanh(1e-10f), 1e-10f);
  EXPECT_EQ(math::tanh(1e-10), 1e-10);

  // In double, adjacent arguments can round either way at the last bit; the
  // check steps by a few hundred ulp through the switch between tanh's two
  // forms (at ln 2 / 2), and coarser on into saturation.
  const auto expectRisingDouble = [](const char* name, double (*f)(double), double from, double to, double step) {
    double previous = f(from);
    for (double x = from + step; x <= to; x += step) {
      const double value = f(x);
      if (value < previous) {
        ADD_FAILURE() << name << " falls at " << x;
        return;
      }
      previous = value;
    }
  };
  // About 200000 steps across ln 2 / 2; near 0.35 a step of 1e-14 is about 180 ulp.
  expectRisingDouble("tanh", math::tanh, 0.3465735892, 0.3465735912, 1e-14);
  expectRisingDouble("tanh", math::tanh, 0.0, 20.0, 1e-5);
  // exp is stepped by 1e-3 from underflow to near overflow, about 1.45 million calls, and exp2
  // across the integer 10 by 1e-14.
  expectRisingDouble("exp", math::exp, -745.0, 709.0, 1e-3);
  expectRisingDouble("exp2", math::exp2, 10.0 - 1e-9, 10.0 + 1e-9, 1e-14);
}

// Lanes side by side give each lane's scalar bits, whatever the other lane
// holds: values from -20 to 20 by a stride through their order, paired with
// a neighbour and with each special value (which sends the pair down the
// scalar path).
TEST(ElementaryFunctions, TanhOfLanesIsTheScalarTanhOfEach) {
  // Zeros, values on both sides of 2^-12, where tanh stops returning x, saturated values, a
  // subnormal, infinity and NaN.
  const float floatSpecials[] = {0.0f,
                                 -0.0f,
                                 1e-10f,
                                 -0x1p-13f,
                                 0x1p-12f,
                                 16.0f,
                                 -1e30f,
                                 FLT_MIN / 4.0f,
                                 std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
  const auto expectFloatLanes = [](const FloatLanes4& x) {
    const FloatLanes4 lanes = math::tanh(x);
    // Bits are compared, so NaN lanes and the sign of zero must match the scalar result too.
    for (int lane = 0; lane < 4; ++lane)
      if (bitCast<std::uint32_t>(lanes[lane]) != bitCast<std::uint32_t>(math::tanh(x[lane])))
        ADD_FAILURE() << "float tanh of lane " << lane << " (" << x[lane] << ") differs from the scalar tanh";
  };
  // A stride of 9973 runs through the order from -20 to 20. Each x is joined by the floats 7919, 3
  // and 97 places further on, some close and some far.
  for (std::uint32_t order = orderOf(-20.0f); order <= orderOf(20.0f); order += 9973) {
    const float x = floatAtOrder(order);
    const FloatLanes4 neighbours = {x, floatAtOrder(order + 7919), floatAtOrder(order + 3), floatAtOrder(order + 97)};
    expectFloatLanes(neighbours);
    // Each special is put in each of the four lanes in turn, with the other lanes keeping their
    // ordinary values.
    for (const float special : floatSpecials)
      for (int lane = 0; lane < 4; ++lane) {
        FloatLanes4 withSpecial = neighbours;
        withSpecial[lane] = special;
        expectFloatLanes(withSpecial);
      }
  }

  // In double also across the switch between the two forms at ln 2 / 2.
  const double doubleSpecials[] = {0.0, -0.0, 1e-10, -0x1p-27, 0x1p-26, 22.0, -1e300, DBL_MIN / 4.0, kInf, kNaN};
  const auto expectDoubleLanes = [](double a, double b) {
    const DoubleLanes2 lanes = math::tanh(DoubleLanes2{a, b});
    if (bitCast<std::uint64_t>(lanes[0]) != bitCast<std::uint64_t>(math::tanh(a)) ||
        bitCast<std::uint64_t>(lanes[1]) != bitCast<std::uint64_t>(math::tanh(b)))
      ADD_FAILURE() << "double tanh of the lanes " << a << ", " << b << " differs from the scalar tanh";
  };
  // Each x is paired with a value a third of a stride further on, and with every special on either
  // side.
  const auto stepThrough = [&](double from, double to, std::uint64_t stride) {
    for (std::uint64_t order = orderOf(from); order <= orderOf(to); order += stride) {
      const double x = doubleAtOrder(order);
      expectDoubleLanes(x, doubleAtOrder(order + stride / 3));
      for (const double special : doubleSpecials) {
        expectDoubleLanes(x, special);
        expectDoubleLanes(special, x);
      }
    }
  };
  // About 200000 points across -40 to 40, then 20000 across the narrow window around ln 2 / 2.
  stepThrough(-40.0, 40.0, (orderOf(40.0) - orderOf(-40.0)) / 200000);
  stepThrough(0.3465735, 0.3465736, (orderOf(0.3465736) - orderOf(0.3465735)) / 20000);
}

}  // namespace
}  // namespace nightjar
