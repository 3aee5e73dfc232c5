/*
 * Converts between UTF-16 and UTF-8 in two flavours that differ only in what replaces ill-formed
 * input: U+FFFD, which loses it, or a lone low surrogate that remembers the byte. One encoder and
 * one decoder do the work, and each conversion hands them a callback for the units or bytes that
 * fit nothing. The decoder asks Utf8ScalarLength at each position, which narrows
 * Utf8SequenceLength by refusing surrogates. Ill-formed input raises no error, and no state is
 * kept between calls.
 */
#include "morvane/utf.h"

#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace morvane {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Does not check for surrogates and would encode one as three bytes; EncodeUtf8 filters them out
// first.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // The 20 bits left after the subtraction are split ten and ten: U+1F600 leaves 0xF600, which
    // gives 0xD800 + 0x3D and 0xDC00 + 0x200, the pair D83D DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

struct TUtf8Lead {
  unsigned char first;
  unsigned char last;
  int further;
  // Range of the first further byte; the others are always 0x80-0xBF.
  unsigned char secondLow;
  unsigned char secondHigh;
};

// Lead bytes that may start a sequence, excluding overlong forms and code
// points above U+10FFFF.
constexpr TUtf8Lead kUtf8Leads[] = {
    {0x00, 0x7F, 0, 0, 0},       {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF},
    {0xE1, 0xEF, 2, 0x80, 0xBF}, {0xF0, 0xF0, 3, 0x90, 0xBF}, {0xF1, 0xF3, 3, 0x80, 0xBF},
    {0xF4, 0xF4, 3, 0x80, 0x8F},
};

// Returns nullptr for 0x80 to 0xC1 and 0xF5 to 0xFF, which lie in the gaps of the table.
const TUtf8Lead* FindLead(unsigned char c) {
  for (const TUtf8Lead& lead : kUtf8Leads) {
    if (c >= lead.first && c <= lead.last) return &lead;
  }
  return nullptr;
}

bool InRange(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

}  // namespace

bool IsAscii(std::string_view bytes) {
  // Eight bytes at a time: a name is tested at least once as it loads.
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  uint64_t high = 0;
  size_t i = 0;
  // i never passes the size, so the subtraction cannot wrap. Byte order does not matter, since the
  // mask tests the same bit in every byte.
  for (; bytes.size() - i >= sizeof high; i += sizeof high) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    high |= word;
  }
  for (; i < bytes.size(); ++i) high |= static_cast<unsigned char>(bytes[i]);
  return (high & kHighBits) == 0;
}

// Requires i < bytes.size(), because the lead byte is read before any length check. Encoded
// surrogates still count as sequences here.
size_t Utf8SequenceLength(std::string_view bytes, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const TUtf8Lead* lead = FindLead(at(i));
  if (lead == nullptr) return 0;
  const size_t length = 1 + static_cast<size_t>(lead->further);
  // Must come before the reads below: a sequence cut off by the end of the input counts as none.
  if (length > bytes.size() - i) return 0;
  if (lead->further > 0 && !InRange(at(i + 1), lead->secondLow, lead->secondHigh)) {
    return 0;
  }
  for (size_t k = 2; k < length; ++k) {
    if (!InRange(at(i + k), 0x80, 0xBF)) return 0;
  }
  return length;
}

namespace {

constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Encodes text; a lone surrogate goes to loneSurrogate, which appends what
// stands for it.
template <typename LoneSurrogate>
std::string EncodeUtf8(std::u16string_view text, LoneSurrogate loneSurrogate) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      loneSurrogate(out, static_cast<char16_t>(c));
      continue;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Decodes bytes; each byte that begins no sequence goes to stray, which
// appends what stands for it.
template <typename Stray>
std::u16string DecodeUtf8(std::string_view bytes, Stray stray) {
  std::u16string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = Utf8ScalarLength(bytes, i);
    if (length == 0) {
      stray(out, static_cast<unsigned char>(bytes[i]));
      // Skips one byte only, so decoding resumes at the very next one: ED A0 80 yields three
      // strays, not one.
      ++i;
      continue;
    }
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The mask strips the length marker from the lead. For E2 82 AC the length is 3, the mask 0x0F
    // and the start value 2; the loop then makes 0x82 and finally 0x20AC.
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
    AppendUtf16(out, c);
    i += length;
  }
  return out;
}

}  // namespace

size_t Utf8ScalarLength(std::string_view bytes, size_t i) {
  const size_t length = Utf8SequenceLength(bytes, i);
  // 0xED followed by 0xA0 to 0xBF encodes U+D800 to U+DFFF.
  constexpr unsigned char kSurrogateLead = 0xED;
  // A second byte below this is kept, as ED 80 to ED 9F encode U+D000 to U+D7FF.
  constexpr unsigned char kFirstSurrogateSecond = 0xA0;
  if (length == 3 && static_cast<unsigned char>(bytes[i]) == kSurrogateLead &&
      static_cast<unsigned char>(bytes[i + 1]) >= kFirstSurrogateSecond) {
    return 0;
  }
  return length;
}

std::string ToUtf8(const std::u16string& text) {
  return EncodeUtf8(text, [](std::string& out, char16_t) { AppendUtf8(out, kReplacement); });
}

std::u16string FromUtf8(const std::string& text) {
  return DecodeUtf8(text,
                    [](std::u16string& out, unsigned char) { AppendUtf16(out, kReplacement); });
}

// A stray 0xFF becomes U+DCFF. Decoding emits high surrogates only within full pairs, so an escape
// is never mistaken for the second half of one and ToUtf8Escaped can restore the byte.
std::u16string FromUtf8Escaped(std::string_view bytes) {
  // Only bytes from 0x80 on can be stray: ASCII always decodes.
  return DecodeUtf8(bytes, [](std::u16string& out, unsigned char byte) {
    out += static_cast<char16_t>(kEscapeBase + byte);
  });
}

std::string ToUtf8Escaped(std::u16string_view text) {
  return EncodeUtf8(text, [](std::string& out, char16_t unit) {
    // Other lone surrogates, such as U+D800 or U+DC41, stand for no stray byte and become U+FFFD.
    if (unit >= kFirstEscape && unit <= kLastEscape) {
      out += static_cast<char>(unit - kEscapeBase);
    } else {
      AppendUtf8(out, kReplacement);
    }
  });
}

}  // namespace morvane
