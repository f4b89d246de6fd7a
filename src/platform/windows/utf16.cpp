#include "platform/windows/utf16.h"

#include <windows.h>

namespace havrel::platform {
namespace {

// MultiByteToWideChar and WideCharToMultiByte count in int: longer text goes
// through in pieces that end on a character boundary.
constexpr size_t kPiece = 1u << 28;

size_t utf8PieceEnd(std::string_view text, size_t start) {
  size_t end = start + kPiece;
  if (end >= text.size()) return text.size();
  // Back up to the first byte of a sequence (at most three continuation bytes).
  for (int i = 0; i < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++i) --end;
  return end;
}

size_t utf16PieceEnd(std::wstring_view text, size_t start) {
  size_t end = start + kPiece;
  if (end >= text.size()) return text.size();
  if (text[end] >= 0xDC00 && text[end] <= 0xDFFF) --end;  // keep a surrogate pair together
  return end;
}

}  // namespace

std::wstring widen(std::string_view utf8) {
  std::wstring out;
  for (size_t start = 0; start < utf8.size();) {
    size_t end = utf8PieceEnd(utf8, start);
    const int inLength = static_cast<int>(end - start);
    int need = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data() + start, inLength, nullptr, 0);
    if (need > 0) {
      size_t used = out.size();
      out.resize(used + static_cast<size_t>(need));
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data() + start, inLength, out.data() + used, need);
    }
    start = end;
  }
  return out;
}

std::string narrow(std::wstring_view utf16) {
  std::string out;
  for (size_t start = 0; start < utf16.size();) {
    size_t end = utf16PieceEnd(utf16, start);
    const int inLength = static_cast<int>(end - start);
    int need = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data() + start, inLength, nullptr, 0, nullptr, nullptr);
    if (need > 0) {
      size_t used = out.size();
      out.resize(used + static_cast<size_t>(need));
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data() + start, inLength, out.data() + used, need, nullptr, nullptr);
    }
    start = end;
  }
  return out;
}

bool isValidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // overlong
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;   // overlong
      if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (i + length > n) return false;
    if (s[i + 1] < low || s[i + 1] > high) return false;
    for (size_t k = 2; k < length; ++k)
      if ((s[i + k] & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace havrel::platform
