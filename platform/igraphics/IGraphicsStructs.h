#pragma once

// Value types of the drawing layer: rectangles, colours, blends, text and vector styles, mouse
// and key state, and the bitmap handle. All coordinates are layout pixels (single precision).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace iplug::igraphics
{

enum class EDirection : int
{
  Vertical = 0,
  Horizontal = 1
};
enum class EAlign : int
{
  Near = 0,
  Center = 1,
  Far = 2
};
enum class EVAlign : int
{
  Top = 0,
  Middle = 1,
  Bottom = 2
};
enum class EUIResizerMode : int
{
  Scale = 0,
  Size = 1
};

// How a drawing is combined with what lies under it.
enum class EBlend : int
{
  Default = 0,
  Clobber,
  SrcOver,
  SrcIn,
  SrcOut,
  SrcAtop,
  DstOver,
  DstIn,
  DstOut,
  DstAtop,
  Add,
  XOR
};

struct IRECT
{
  float L = 0.f, T = 0.f, R = 0.f, B = 0.f;

  IRECT() = default;
  IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

  float W() const { return R - L; }
  float H() const { return B - T; }
  float MW() const { return 0.5f * (L + R); }
  float MH() const { return 0.5f * (T + B); }
  bool Empty() const { return L == 0.f && T == 0.f && R == 0.f && B == 0.f; }

  // Half-open on the far edges, so that two touching rectangles never both claim a point.
  bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }

  // A w by h rectangle centred in this one.
  IRECT GetCentredInside(float w, float h) const
  {
    const float l = MW() - 0.5f * w;
    const float t = MH() - 0.5f * h;
    return {l, t, l + w, t + h};
  }
  IRECT GetTranslated(float dx, float dy) const { return {L + dx, T + dy, R + dx, B + dy}; }
  IRECT GetPadded(float p) const { return {L - p, T - p, R + p, B + p}; }
  IRECT GetFromBottom(float h) const { return {L, B - h, R, B}; }
  IRECT GetFromTop(float h) const { return {L, T, R, T + h}; }
  IRECT GetReducedFromTop(float h) const { return {L, T + h, R, B}; }
  IRECT GetReducedFromBottom(float h) const { return {L, T, R, B - h}; }

  bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
  bool operator!=(const IRECT& o) const { return !(*this == o); }
};

// Colour as alpha, red, green, blue, each 0 to 255.
struct IColor
{
  int A = 255, R = 0, G = 0, B = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}

  bool operator==(const IColor& o) const { return A == o.A && R == o.R && G == o.G && B == o.B; }
  bool operator!=(const IColor& o) const { return !(*this == o); }
};

inline constexpr IColor COLOR_TRANSPARENT(0, 0, 0, 0);
inline constexpr IColor COLOR_BLACK(255, 0, 0, 0);
inline constexpr IColor COLOR_WHITE(255, 255, 255, 255);
inline constexpr IColor COLOR_GRAY(255, 127, 127, 127);
inline constexpr IColor COLOR_DARK_GRAY(255, 70, 70, 70);
inline constexpr IColor COLOR_LIGHT_GRAY(255, 240, 240, 240);
inline constexpr IColor COLOR_RED(255, 255, 0, 0);
inline constexpr IColor COLOR_GREEN(255, 0, 255, 0);
inline constexpr IColor COLOR_BLUE(255, 0, 0, 255);

inline constexpr IColor DEFAULT_BGCOLOR = COLOR_TRANSPARENT;
inline constexpr IColor DEFAULT_FGCOLOR(255, 200, 200, 200);
inline constexpr IColor DEFAULT_PRCOLOR(255, 240, 240, 240);
inline constexpr IColor DEFAULT_FRCOLOR = COLOR_DARK_GRAY;
inline constexpr IColor DEFAULT_HLCOLOR(10, 0, 0, 0);
inline constexpr IColor DEFAULT_SHCOLOR(60, 0, 0, 0);
inline constexpr IColor DEFAULT_X1COLOR = COLOR_BLACK;
inline constexpr IColor DEFAULT_X2COLOR(255, 0, 255, 0);
inline constexpr IColor DEFAULT_X3COLOR(255, 0, 0, 255);
inline constexpr IColor DEFAULT_TEXT_FGCOLOR = COLOR_BLACK;
inline constexpr IColor DEFAULT_TEXTENTRY_BGCOLOR = COLOR_WHITE;
inline constexpr IColor DEFAULT_TEXTENTRY_FGCOLOR = COLOR_BLACK;

struct IBlend
{
  EBlend mMethod = EBlend::Default;
  float mWeight = 1.f;

  IBlend() = default;
  explicit IBlend(EBlend method, float weight = 1.f) : mMethod(method), mWeight(std::clamp(weight, 0.f, 1.f)) {}
};

// Opacity of a drawing under an optional blend.
inline float BlendWeight(const IBlend* blend)
{
  return blend ? blend->mWeight : 1.f;
}

// A fill or stroke source. Only solid colours are needed by this editor.
struct IPattern
{
  IColor mColor;
  IPattern(const IColor& c) : mColor(c) {} // NOLINT: a colour is a pattern
};

enum class ELineCap : int
{
  Butt = 0,
  Round,
  Square
};
enum class ELineJoin : int
{
  Miter = 0,
  Round,
  Bevel
};

struct IStrokeOptions
{
  float mMiterLimit = 10.f;
  bool mPreserve = false;
  ELineCap mCapOption = ELineCap::Butt;
  ELineJoin mJoinOption = ELineJoin::Miter;
};

inline constexpr const char* DEFAULT_FONT = "Poppins-Medium";
inline constexpr float DEFAULT_TEXT_SIZE = 14.f;

struct IText
{
  float mSize = DEFAULT_TEXT_SIZE;
  IColor mFGColor = DEFAULT_TEXT_FGCOLOR;
  std::string mFont = DEFAULT_FONT;
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;
  float mAngle = 0.f;
  IColor mTextEntryBGColor = DEFAULT_TEXTENTRY_BGCOLOR;
  IColor mTextEntryFGColor = DEFAULT_TEXTENTRY_FGCOLOR;

  IText() = default;
  IText(float size, const IColor& color, const char* font = nullptr, EAlign align = EAlign::Center,
        EVAlign valign = EVAlign::Middle, float angle = 0.f, const IColor& teBG = DEFAULT_TEXTENTRY_BGCOLOR,
        const IColor& teFG = DEFAULT_TEXTENTRY_FGCOLOR)
  : mSize(size)
  , mFGColor(color)
  , mFont(font ? font : DEFAULT_FONT)
  , mAlign(align)
  , mVAlign(valign)
  , mAngle(angle)
  , mTextEntryBGColor(teBG)
  , mTextEntryFGColor(teFG)
  {
  }
};

inline const IText DEFAULT_TEXT{};
inline const IText DEFAULT_LABEL_TEXT{22.f, DEFAULT_TEXT_FGCOLOR, DEFAULT_FONT, EAlign::Center, EVAlign::Top};
inline const IText DEFAULT_VALUE_TEXT{17.f, DEFAULT_TEXT_FGCOLOR, DEFAULT_FONT, EAlign::Center, EVAlign::Bottom};

enum class EVColor : int
{
  kBG = 0,
  kFG,
  kPR,
  kFR,
  kHL,
  kSH,
  kX1,
  kX2,
  kX3,
  kNumVColors
};

struct IVColorSpec
{
  IColor mColors[static_cast<int>(EVColor::kNumVColors)] = {DEFAULT_BGCOLOR, DEFAULT_FGCOLOR, DEFAULT_PRCOLOR,
                                                            DEFAULT_FRCOLOR, DEFAULT_HLCOLOR, DEFAULT_SHCOLOR,
                                                            DEFAULT_X1COLOR, DEFAULT_X2COLOR, DEFAULT_X3COLOR};

  IVColorSpec() = default;
  IVColorSpec(std::initializer_list<IColor> colors)
  {
    int i = 0;
    for (const IColor& c : colors)
    {
      if (i >= static_cast<int>(EVColor::kNumVColors))
        break;
      mColors[i++] = c;
    }
  }
  const IColor& GetColor(EVColor c) const { return mColors[static_cast<int>(c)]; }
};

// Style of the vector controls, fields in the framework's order.
struct IVStyle
{
  bool hideCursor = true;
  bool showLabel = true;
  bool showValue = true;
  bool drawFrame = true;
  bool drawShadows = true;
  bool emboss = false;
  float roundness = 0.f;
  float frameThickness = 1.f;
  float shadowOffset = 3.f;
  float widgetFrac = 1.f;
  float angle = 0.f;
  IVColorSpec colorSpec{};
  IText labelText = DEFAULT_LABEL_TEXT;
  IText valueText = DEFAULT_VALUE_TEXT;
};

inline const IVStyle DEFAULT_STYLE{};

struct IMouseMod
{
  bool L = false, R = false, S = false, C = false, A = false;
  IMouseMod() = default;
  IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false) : L(l), R(r), S(s), C(c), A(a) {}
};

// Key codes the text entry understands; printable keys carry their text in utf8.
enum class EVKey : int
{
  None = 0,
  Backspace,
  Delete,
  Return,
  Escape,
  Left,
  Right,
  Home,
  End,
  Tab
};

struct IKeyPress
{
  std::string utf8;
  EVKey vk = EVKey::None;
  bool S = false, C = false, A = false;
  IKeyPress() = default;
  explicit IKeyPress(std::string text) : utf8(std::move(text)) {}
  explicit IKeyPress(EVKey key) : vk(key) {}
};

class APIBitmap;

// A bitmap as the controls see it: size in layout pixels, frames stacked vertically or side by
// side. Copies share the decoded image and its layout-sized copy.
class IBitmap
{
public:
  IBitmap() = default;
  // layoutSized: the image's layout-sized copy for these frames (APIBitmap::LayoutSized), which
  // the image owns; null for none.
  IBitmap(std::shared_ptr<const APIBitmap> api, int w, int h, int nFrames, bool framesAreHorizontal, int scale,
          std::string name, const APIBitmap* layoutSized = nullptr)
  : mAPIBitmap(std::move(api))
  , mLayoutSized(layoutSized)
  , mW(w)
  , mH(h)
  , mN(nFrames)
  , mFramesAreHorizontal(framesAreHorizontal)
  , mScale(scale)
  , mName(std::move(name))
  {
  }

  int W() const { return mW; }
  int H() const { return mH; }
  int N() const { return mN; }
  // Frame size: a bitmap without frames (nothing loaded) has a frame size of 0, never a division by 0.
  int FW() const { return mN > 0 ? (mFramesAreHorizontal ? mW / mN : mW) : 0; }
  int FH() const { return mN > 0 ? (mFramesAreHorizontal ? mH : mH / mN) : 0; }
  bool GetFramesAreHorizontal() const { return mFramesAreHorizontal; }
  int GetScale() const { return mScale; }
  const std::string& GetResourceName() const { return mName; }
  const APIBitmap* GetAPIBitmap() const { return mAPIBitmap.get(); }
  // What a double-resolution image draws from at layout size and below; null for an image of
  // another scale, or frames that are not whole pixels at layout size. Read on every draw, so
  // it is found once, when the bitmap is loaded.
  const APIBitmap* GetLayoutSized() const { return mLayoutSized; }
  bool IsValid() const { return mAPIBitmap != nullptr && mN > 0; }

private:
  std::shared_ptr<const APIBitmap> mAPIBitmap;
  const APIBitmap* mLayoutSized = nullptr; // lives as long as mAPIBitmap
  int mW = 0, mH = 0, mN = 0;
  bool mFramesAreHorizontal = false;
  int mScale = 1;
  std::string mName;
};

} // namespace iplug::igraphics
