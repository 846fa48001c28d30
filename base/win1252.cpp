/*
 * Converts text between Windows-1252 bytes and UTF-8 or UTF-16. Decoding maps the bytes 0x80..0x9F
 * through the table and gives every other byte its own value as a code point. Encoding reverses
 * that through ByteOf, writes a visible marker for each character without a byte or each malformed
 * UTF-8 byte, and returns false whenever it wrote one.
 */
#include "base/win1252.h"

#include <array>
#include <cstdio>

namespace zx {

namespace {

// The characters of the bytes 0x80..0x9F.
constexpr std::array<char16_t, 32> kHighCharacters = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes; its only caller passes characters from Win1252HighCharacter, all
// below 0x10000.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // For example, 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The next code point of UTF-8 text from `at`; false for a malformed
// sequence (overlong forms and surrogates included), `at` unchanged.
bool NextCodePoint(std::string_view text, std::size_t& at, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  if (lead < 0x80) {
    code = lead;
    length = 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    code = lead & 0x1F;
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    code = lead & 0x0F;
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    code = lead & 0x07;
    length = 4;
  } else {
    return false;
  }
  // Needs at < text.size(); the caller's loop ensures it. A sequence cut off at the end is
  // malformed.
  if (text.size() - at < length) return false;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return false;
    code = (code << 6) | (next & 0x3F);
  }
  // For example, E0 80 80 decodes to 0, below 0x800, so this overlong form is rejected.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return false;
  }
  at += length;
  return true;
}

// The Windows-1252 byte of a character; false when it has none.
bool ByteOf(char32_t code, char& byte) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
    byte = static_cast<char>(code);
    return true;
  }
  // Table entries such as 0x0081 map back to their own byte, so U+0081 still encodes as 0x81.
  for (std::size_t i = 0; i < kHighCharacters.size(); ++i) {
    if (kHighCharacters[i] == code) {
      byte = static_cast<char>(0x80 + i);
      return true;
    }
  }
  return false;
}

}  // namespace

char32_t Win1252HighCharacter(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHighCharacters[byte - 0x80] : byte;
}

void AppendWin1252AsUtf8(std::string_view bytes, std::string& out) {
  for (const char c : bytes) AppendUtf8(out, Win1252HighCharacter(static_cast<unsigned char>(c)));
}

std::string Win1252ToUtf8(std::string_view bytes) {
  std::string out;
  // This is only a lower bound: bytes from 0x80 up take two or three UTF-8 bytes.
  out.reserve(bytes.size());
  AppendWin1252AsUtf8(bytes, out);
  return out;
}

bool Utf8ToWin1252(std::string_view utf8, std::string& out) {
  out.clear();
  out.reserve(utf8.size());
  bool representable = true;
  std::size_t at = 0;
  while (at < utf8.size()) {
    char32_t code = 0;
    char byte = 0;
    char shown[16];
    // On failure `at` is unchanged, so only the lead byte is shown and skipped, and decoding
    // starts again at the next byte.
    if (!NextCodePoint(utf8, at, code)) {
      std::snprintf(shown, sizeof shown, "<x%02X>", static_cast<unsigned char>(utf8[at]));
      ++at;
    } else if (ByteOf(code, byte)) {
      out += byte;
      continue;
    } else {
      std::snprintf(shown, sizeof shown, "<U+%04X>", static_cast<unsigned>(code));
    }
    out += shown;
    representable = false;
  }
  return representable;
}

void AppendWin1252AsUtf16(std::string_view bytes, std::u16string& out) {
  for (const char c : bytes) {
    out += static_cast<char16_t>(Win1252HighCharacter(static_cast<unsigned char>(c)));
  }
}

bool Utf16ToWin1252(std::u16string_view utf16, std::string& out) {
  out.clear();
  out.reserve(utf16.size());
  bool representable = true;
  for (std::size_t at = 0; at < utf16.size(); ++at) {
    char32_t code = utf16[at];
    // A valid pair is combined: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, shown as
    // "<U+1F600>". A lone surrogate stays as it is and is shown by its own value.
    if (code >= 0xD800 && code <= 0xDBFF && at + 1 < utf16.size() && utf16[at + 1] >= 0xDC00 &&
        utf16[at + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[at + 1] - 0xDC00);
      ++at;
    }
    char byte = 0;
    if (ByteOf(code, byte)) {
      out += byte;
      continue;
    }
    char shown[16];
    std::snprintf(shown, sizeof shown, "<U+%04X>", static_cast<unsigned>(code));
    out += shown;
    representable = false;
  }
  return representable;
}

}  // namespace zx
