// Item contents for decoding tests: text that compresses well, and random
// bytes that do not. The same size gives the same bytes on every run.
#pragma once

#include <cstddef>
#include <iterator>
#include <random>
#include <string>

namespace morvane::test {

inline std::string Text(size_t size) {
  std::mt19937 random(42);
  static const char* const kWords[] = {"zip ",  "deflate ", "engine ", "volume ",
                                       "item ", "the ",     "a ",      "\n"};
  std::string text;
  while (text.size() < size) text += kWords[random() % std::size(kWords)];
  text.resize(size);
  return text;
}

inline std::string RandomBytes(size_t size, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

}  // namespace morvane::test
