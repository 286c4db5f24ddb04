// libFuzzer's custom mutator for the render fuzzer: half of the time it puts
// a value from the ends of the number line in place of one number of the
// input, since byte mutations seldom turn "38 m" into "1e7 m"; the other
// half it leaves to libFuzzer's own mutations.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

constexpr std::array<std::string_view, 22> kExtremeValues = {
    "0",     "-0",   "1e-30", "-1e-30", "0.0001", "-1",     "1e4",     "-1e4",       "1e7",        "-1e7", "1e10",
    "-1e10", "1e20", "-1e20", "1e30",   "-1e30",  "3.4e38", "-3.4e38", "2147483648", "4294967296", "nan",  "inf",
};

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool isNumberCharacter(std::uint8_t c) {
  return isDigit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

struct Span {
  std::size_t begin;
  std::size_t end;
};

// Runs that begin with a digit (or a sign before one) and go on in number
// characters: values, and also rows, notes and slots, which is as well.
std::vector<Span> numbersIn(const std::uint8_t* data, std::size_t size) {
  std::vector<Span> numbers;
  std::size_t i = 0;
  while (i < size) {
    const bool signedStart = data[i] == '-' && i + 1 < size && isDigit(data[i + 1]);
    if (!isDigit(data[i]) && !signedStart) {
      ++i;
      continue;
    }
    const std::size_t begin = i++;
    while (i < size && isNumberCharacter(data[i])) ++i;
    numbers.push_back({begin, i});
  }
  return numbers;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  std::minstd_rand random(seed);
  const std::vector<Span> numbers = numbersIn(data, size);
  if (numbers.empty() || random() % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  const Span number = numbers[random() % numbers.size()];
  const std::string_view value = kExtremeValues[random() % kExtremeValues.size()];
  const std::size_t newSize = size - (number.end - number.begin) + value.size();
  if (newSize > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memmove(data + number.begin + value.size(), data + number.end, size - number.end);
  std::memcpy(data + number.begin, value.data(), value.size());
  return newSize;
}
