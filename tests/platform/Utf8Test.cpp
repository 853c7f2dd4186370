// The strict UTF-8 decoder: what it takes as one character and what it refuses (overlong forms,
// encoded surrogates, code points past U+10FFFF, stray and missing continuation bytes), the
// steps through mixed text, and the host's 16-bit parameter texts the VST3 wrapper makes with it.

#include "Utf8.h"
#include "IPlugVST3_Parameter.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace
{

// Sentinel above U+10FFFF, so it is never a decoded code point; each decode starts from it, and a
// refused sequence must leave it in place.
constexpr char32_t kUntouched = 0xFFFFFFFF;

struct DecodeCase
{
  const char* what;
  std::string_view bytes;
  std::size_t length; // 0: no well-formed sequence at the start
  char32_t cp;        // kUntouched where length is 0
};

// Each entry feeds one DecodeUtf8 call, which reads only from the start of the bytes. For example,
// "Az\xC3" yields length 1 and U'A' even though a truncated lead byte comes later.
const DecodeCase kDecodeCases[] = {
    {"ASCII", "A", 1, U'A'},
    {"ASCII, what follows left alone", "Az\xC3", 1, U'A'},
    {"2 bytes", "\xC3\xA9", 2, 0xE9},
    {"2 bytes, smallest", "\xC2\x80", 2, 0x80},
    {"2 bytes, largest", "\xDF\xBF", 2, 0x7FF},
    {"3 bytes", "\xE2\x82\xAC", 3, 0x20AC},
    {"3 bytes, smallest", "\xE0\xA0\x80", 3, 0x800},
    {"3 bytes, last before the surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
    {"3 bytes, first after the surrogates", "\xEE\x80\x80", 3, 0xE000},
    {"4 bytes", "\xF0\x9F\x8E\xB5", 4, 0x1F3B5},
    {"4 bytes, smallest", "\xF0\x90\x80\x80", 4, 0x10000},
    {"4 bytes, U+10FFFF", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
    {"empty", "", 0, kUntouched},
    {"overlong 2 bytes (C0 80)", "\xC0\x80", 0, kUntouched},
    {"overlong 2 bytes (C1 BF)", "\xC1\xBF", 0, kUntouched},
    {"overlong 3 bytes (E0 80 80)", "\xE0\x80\x80", 0, kUntouched},
    {"overlong 3 bytes (E0 9F BF)", "\xE0\x9F\xBF", 0, kUntouched},
    {"overlong 4 bytes (F0 80 80 80)", "\xF0\x80\x80\x80", 0, kUntouched},
    {"overlong 4 bytes (F0 8F BF BF)", "\xF0\x8F\xBF\xBF", 0, kUntouched},
    {"surrogate (ED A0 80)", "\xED\xA0\x80", 0, kUntouched},
    {"surrogate (ED BF BF)", "\xED\xBF\xBF", 0, kUntouched},
    {"past U+10FFFF (F4 90 80 80)", "\xF4\x90\x80\x80", 0, kUntouched},
    {"past U+10FFFF (F5 80 80 80)", "\xF5\x80\x80\x80", 0, kUntouched},
    {"stray continuation byte",
     "\x80"
     "A",
     0, kUntouched},
    {"lead byte FF", "\xFF", 0, kUntouched},
    {"lead without its continuation",
     "\xC3"
     "A",
     0, kUntouched},
    {"truncated 2 bytes at the end", "\xC3", 0, kUntouched},
    {"truncated 3 bytes at the end", "\xE2\x82", 0, kUntouched},
    {"truncated 4 bytes at the end", "\xF0\x9F\x8E", 0, kUntouched},
};

TEST(Utf8Decoder, TakesWellFormedCharactersAndRefusesTheRest)
{
  for (const DecodeCase& c : kDecodeCases)
  {
    SCOPED_TRACE(c.what);
    // Reset on every case, so a refusal that writes to cp is caught even after an earlier case set
    // it.
    char32_t cp = kUntouched;
    // The return value is the number of bytes taken as one character, or 0 when nothing at the
    // start is well formed.
    EXPECT_EQ(iplug::DecodeUtf8(c.bytes, cp), c.length);
    EXPECT_EQ(static_cast<unsigned long>(cp), static_cast<unsigned long>(c.cp));
  }
}

struct TextCase
{
  const char* what;
  std::string_view text;
  std::string_view valid;              // ValidUtf8(text)
  std::vector<std::size_t> boundaries; // where each character starts, then text.size()
};

// One text drives three tests. In "\xC3\xC3\xA9" the first C3 is followed by a lead byte rather
// than a continuation, so it counts as a single bad byte: the boundaries are {0,1,3}, and the
// valid text keeps only the second pair.
const TextCase kTextCases[] = {
    {"ASCII", "abc", "abc", {0, 1, 2, 3}},
    {"1 to 4 bytes",
     "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5z",
     "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5z",
     {0, 1, 3, 6, 10, 11}},
    {"overlong 2 bytes",
     "a\xC0\x80"
     "b",
     "ab",
     {0, 1, 2, 3, 4}},
    {"overlong 3 bytes",
     "a\xE0\x80\x80"
     "b",
     "ab",
     {0, 1, 2, 3, 4, 5}},
    {"overlong 4 bytes",
     "a\xF0\x80\x80\x80"
     "b",
     "ab",
     {0, 1, 2, 3, 4, 5, 6}},
    {"surrogate", "x\xED\xA0\x80y", "xy", {0, 1, 2, 3, 4, 5}},
    {"past U+10FFFF", "x\xF4\x90\x80\x80y", "xy", {0, 1, 2, 3, 4, 5, 6}},
    {"stray continuation byte", "\xE2\x82\xAC\x80", "\xE2\x82\xAC", {0, 3, 4}},
    {"a bad lead does not swallow the character after it", "\xC3\xC3\xA9", "\xC3\xA9", {0, 1, 3}},
    {"truncated in the middle", "\xE2\x82x", "x", {0, 1, 2, 3}},
    {"truncated at the end", "ok\xF0\x9F\x8E", "ok", {0, 1, 2, 3, 4, 5}},
};

TEST(Utf8Decoder, ValidUtf8KeepsTheWellFormedCharactersAndDropsEveryOtherByte)
{
  for (const TextCase& c : kTextCases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(iplug::ValidUtf8(c.text), c.valid);
    // IsValidUtf8 must be true exactly when ValidUtf8 drops nothing, so the two functions are
    // checked against each other on every text.
    EXPECT_EQ(iplug::IsValidUtf8(c.text), c.text == c.valid);
  }
}

// Forward and back, the steps stop at the same places: a whole character, or one byte that starts
// none.
TEST(Utf8Decoder, NextAndPrevStepByCharacterAndOverBadBytesOneAtATime)
{
  for (const TextCase& c : kTextCases)
  {
    SCOPED_TRACE(c.what);
    std::vector<std::size_t> forward{0};
    // This loop ends only because NextUtf8Char always moves forward while pos is below the size. A
    // bad byte counts as one step: "a\xC0\x80b" gives 0,1,2,3,4.
    for (std::size_t pos = 0; pos < c.text.size();)
      forward.push_back(pos = iplug::NextUtf8Char(c.text, pos));
    EXPECT_EQ(forward, c.boundaries);

    std::vector<std::size_t> back{c.text.size()};
    // Inserting at the front keeps the backward positions in ascending order, so they can be
    // compared with the same boundaries list.
    for (std::size_t pos = c.text.size(); pos > 0;)
      back.insert(back.begin(), pos = iplug::PrevUtf8Char(c.text, pos));
    EXPECT_EQ(back, c.boundaries);
  }
}

TEST(Utf8Decoder, NextAndPrevStopAtTheEnds)
{
  const std::string_view s = "a\xC3\xA9";
  EXPECT_EQ(iplug::NextUtf8Char(s, 3), 3u);
  // A position past the end is clamped to the size rather than stepping further.
  EXPECT_EQ(iplug::NextUtf8Char(s, 10), 3u);
  EXPECT_EQ(iplug::NextUtf8Char("", 0), 0u);
  EXPECT_EQ(iplug::PrevUtf8Char(s, 0), 0u);
  // s is 3 bytes long and its last character "\xC3\xA9" starts at byte 1.
  EXPECT_EQ(iplug::PrevUtf8Char(s, 10), 1u) << "from past the end: the last character";
  EXPECT_EQ(iplug::PrevUtf8Char("", 0), 0u);
}

// What a host reads: the 16-bit text up to its terminator.
std::u16string HostText(const char* utf8)
{
  Steinberg::Vst::String128 out;
  // Pre-filling with '#' means a missing terminator leaves nonzero characters for the loop below
  // to read, instead of zeros that happen to be there.
  for (auto& c : out)
    c = u'#';
  iplug::Utf8ToString128(utf8, out);
  std::u16string s;
  // Reading stops at the first zero or after 128 units, whichever comes first.
  for (int i = 0; i < 128 && out[i]; ++i)
    s += static_cast<char16_t>(out[i]);
  // If no terminator is found, s reaches 128 characters and this check fails.
  EXPECT_LT(s.size(), 128u) << "terminated within the 128 characters";
  return s;
}

struct HostTextCase
{
  const char* what;
  const char* utf8;
  std::u16string expected;
};

// Unlike ValidUtf8, which drops bad bytes, this conversion turns each bad byte into its own
// U+FFFD. The overlong "\xC0\x80" becomes two replacements, and the four-byte forms become four. A
// null pointer gives empty text.
const HostTextCase kHostTextCases[] = {
    {"ASCII", "Width", u"Width"},
    {"2 and 3 bytes", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
    {"4 bytes as a surrogate pair", "\xF0\x9F\x8E\xB5", u"\xD83C\xDFB5"},
    {"overlong 2 bytes",
     "a\xC0\x80"
     "b",
     u"a\uFFFD\uFFFDb"},
    {"overlong 3 bytes",
     "a\xE0\x80\x80"
     "b",
     u"a\uFFFD\uFFFD\uFFFDb"},
    {"overlong 4 bytes",
     "a\xF0\x80\x80\x80"
     "b",
     u"a\uFFFD\uFFFD\uFFFD\uFFFDb"},
    {"surrogate",
     "a\xED\xA0\x80"
     "b",
     u"a\uFFFD\uFFFD\uFFFDb"},
    {"past U+10FFFF",
     "a\xF4\x90\x80\x80"
     "b",
     u"a\uFFFD\uFFFD\uFFFD\uFFFDb"},
    {"stray continuation byte",
     "a\x80"
     "b",
     u"a\uFFFDb"},
    {"a bad lead before a good character", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
    {"truncated in the middle",
     "a\xE2\x82"
     "b",
     u"a\uFFFD\uFFFDb"},
    {"truncated at the end", "ok\xF0\x9F\x8E", u"ok\uFFFD\uFFFD\uFFFD"},
    {"no text", nullptr, u""},
};

TEST(Utf8ToString128, MalformedBytesBecomeOneReplacementEachAndTheRestFollows)
{
  for (const HostTextCase& c : kHostTextCases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HostText(c.utf8), c.expected);
  }
}

// 127 characters and the terminator fill the host's string; a surrogate pair that would not fit
// is left out whole.
TEST(Utf8ToString128, CutToFitWithoutSplittingAPair)
{
  // 200 bad bytes would give 200 replacements, but only 127 fit in front of the terminator in 128
  // units.
  EXPECT_EQ(HostText(std::string(200, '\x80').c_str()), std::u16string(127, u'\uFFFD'));
  // 126 characters plus a two-unit pair would fill all 128 units and leave no room for the
  // terminator, so the whole pair is left out.
  EXPECT_EQ(HostText((std::string(126, 'a') + "\xF0\x9F\x8E\xB5").c_str()), std::u16string(126, u'a'));
  // 125 characters plus the pair come to 127 units, which leaves room for the terminator, so the
  // pair is kept.
  EXPECT_EQ(HostText((std::string(125, 'a') + "\xF0\x9F\x8E\xB5").c_str()),
            std::u16string(125, u'a') + u"\xD83C\xDFB5");
}

} // namespace
