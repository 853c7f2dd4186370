#pragma once

// UTF-8 for every part that reads or writes it: the host wrapper's parameter texts, the editor's
// text drawing and typed-value entry, the editor window's keyboard text. One strict decoder, and
// what is built on it. Well-formed means what Unicode allows: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing past U+10FFFF.
// Threads: any (no state); allocates only as a string it builds or appends to grows.

#include <cstddef>
#include <string>
#include <string_view>

namespace iplug
{

// The length (1 to 4) of the well-formed sequence at the start of s, its code point stored in cp;
// 0, cp unchanged, when s is empty or does not start with one.
inline std::size_t DecodeUtf8(std::string_view s, char32_t& cp)
{
  if (s.empty())
    return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const auto tail = [&](std::size_t i) { return static_cast<char32_t>(b(i) & 0x3F); };
  const unsigned char c = b(0);
  if (c < 0x80)
  {
    cp = c;
    return 1;
  }
  if (c >= 0xC2 && c <= 0xDF)
  {
    if (!cont(1))
      return 0;
    cp = static_cast<char32_t>(c & 0x1F) << 6 | tail(1);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF)
  {
    if (!cont(1) || !cont(2))
      return 0;
    if (c == 0xE0 && b(1) < 0xA0) // overlong
      return 0;
    if (c == 0xED && b(1) >= 0xA0) // surrogate
      return 0;
    cp = static_cast<char32_t>(c & 0x0F) << 12 | tail(1) << 6 | tail(2);
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4)
  {
    if (!cont(1) || !cont(2) || !cont(3))
      return 0;
    if (c == 0xF0 && b(1) < 0x90) // overlong
      return 0;
    if (c == 0xF4 && b(1) >= 0x90) // past U+10FFFF
      return 0;
    cp = static_cast<char32_t>(c & 0x07) << 18 | tail(1) << 12 | tail(2) << 6 | tail(3);
    return 4;
  }
  return 0;
}

// The length of the well-formed sequence at the start of s, 0 when there is none.
inline std::size_t Utf8SequenceLength(std::string_view s)
{
  char32_t cp = 0;
  return DecodeUtf8(s, cp);
}

// Whether all of s is well-formed.
inline bool IsValidUtf8(std::string_view s)
{
  for (std::size_t i = 0; i < s.size();)
  {
    const std::size_t n = Utf8SequenceLength(s.substr(i));
    if (n == 0)
      return false;
    i += n;
  }
  return true;
}

// The well-formed sequences of s, in order, every other byte dropped.
inline std::string ValidUtf8(std::string_view s)
{
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();)
  {
    const std::size_t n = Utf8SequenceLength(s.substr(i));
    if (n == 0)
    {
      ++i;
      continue;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

// Where the character after the one at pos starts: past its well-formed sequence, or one byte on
// from a byte that starts none; s.size() from the end.
inline std::size_t NextUtf8Char(std::string_view s, std::size_t pos)
{
  if (pos >= s.size())
    return s.size();
  const std::size_t n = Utf8SequenceLength(s.substr(pos));
  return pos + (n > 0 ? n : 1);
}

// Where the character before pos starts: at the well-formed sequence that ends at pos, or one
// byte back when none does; 0 from the start.
inline std::size_t PrevUtf8Char(std::string_view s, std::size_t pos)
{
  if (pos == 0)
    return 0;
  pos = pos < s.size() ? pos : s.size();
  for (std::size_t n = 1; n <= 4 && n <= pos; ++n)
    if (Utf8SequenceLength(s.substr(pos - n, n)) == n)
      return pos - n;
  return pos - 1;
}

// Appends cp (at most 0x10FFFF; the caller has replaced surrogates) in one to four bytes.
inline void AppendUtf8(std::string& out, char32_t cp)
{
  if (cp < 0x80)
  {
    out += static_cast<char>(cp);
  }
  else if (cp < 0x800)
  {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  else if (cp < 0x10000)
  {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  else
  {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

} // namespace iplug
