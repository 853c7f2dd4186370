#pragma once

// Where the editor's controls stand and what its bitmaps are: shared by the layout and by the
// asset generator, which draws the background's labels and frames around these positions.
// Positions are layout pixels of the 600 x 600 editor; bitmaps are the double-resolution files
// the plug-in ships, frames stacked vertically. The editor's size comes from the plug-in's
// configuration (PluginConfig.h).
// Threads: constants only.

#include "PluginConfig.h"

namespace editorlayout
{

struct Point
{
  float x, y;
};

struct Rect
{
  float l, t, r, b;
};

// A bitmap as the layout loads it (name and frames) and the image the plug-in ships for it.
struct Bitmap
{
  const char* file;
  int frames;
  int pixelW, pixelH; // the "@2x" image
};

inline constexpr int kImageScale = 2;

inline constexpr Bitmap kBackground{"Background.png", 1, 1200, 1200};
inline constexpr Bitmap kCorrMeter{"CorrMeter.png", 101, 459, 1818};
inline constexpr Bitmap kBypassBtn{"BypassBtn.png", 2, 59, 118};
inline constexpr Bitmap kLimiterBtn{"LimiterBtn.png", 2, 51, 102};
inline constexpr Bitmap kBlueBtn{"BlueBtn.png", 2, 51, 102};
inline constexpr Bitmap kWidthKnob{"WidthKnob.png", 1, 37, 68};
inline constexpr Bitmap kWidthKnobBkg{"WidthKnobBkg.png", 1, 485, 120};
inline constexpr Bitmap kTrimKnob{"TrimKnob.png", 101, 120, 12120};
inline constexpr Bitmap kBitmaps[] = {kBackground, kCorrMeter, kBypassBtn,    kLimiterBtn,
                                      kBlueBtn,    kWidthKnob, kWidthKnobBkg, kTrimKnob};

// The panel's colour where the background's gradient ends (0xRRGGBB): what a window larger than
// the editor shows beyond the background image.
inline constexpr unsigned kPanelRgb = 0x16181d;

inline constexpr const char* kFontID = "Poppins-Medium";
inline constexpr const char* kFontFile = "Poppins-Medium.ttf";

// One frame in layout pixels, as the graphics layer derives it: the image halved with the
// fraction dropped, then the height divided by the frames with the fraction dropped.
constexpr int FrameW(const Bitmap& b)
{
  return b.pixelW / kImageScale;
}
constexpr int FrameH(const Bitmap& b)
{
  return b.pixelH / kImageScale / b.frames;
}

static_assert(FrameW(kBackground) == PluginConfig::kEditorWidth && FrameH(kBackground) == PluginConfig::kEditorHeight);
static_assert(FrameW(kCorrMeter) == 229 && FrameH(kCorrMeter) == 9);
static_assert(FrameW(kBypassBtn) == 29 && FrameH(kBypassBtn) == 29);
static_assert(FrameW(kLimiterBtn) == 25 && FrameH(kLimiterBtn) == 25);
static_assert(FrameW(kWidthKnob) == 18 && FrameH(kWidthKnob) == 34);
static_assert(FrameW(kWidthKnobBkg) == 242 && FrameH(kWidthKnobBkg) == 60);
static_assert(FrameW(kTrimKnob) == 60 && FrameH(kTrimKnob) == 60);

// Top-left corners.
inline constexpr Point kCorrMeterPos{38.f, 492.f};
inline constexpr Point kBypassPos{532.f, 534.f};
inline constexpr Point kWidthLimiterPos{322.f, 534.f};
inline constexpr Point kMonoMixPos{384.f, 534.f};
inline constexpr Point kWidthGainsPos{260.f, 534.f};
inline constexpr Point kResetPos{532.f, 472.f};
inline constexpr Point kTrimPos{441.f, 524.f};

// The five width sliders, top to bottom: 20 kHz, 2 kHz, 200 Hz, 20 Hz, master.
inline constexpr int kNumSliders = 5;
inline constexpr float kSliderX = 331.f;
inline constexpr float kSliderTrackLength = 242.f;
inline constexpr float kSliderY[kNumSliders] = {46.f, 126.f, 206.f, 286.f, 385.f};

// Both displays share one rectangle.
inline constexpr Rect kDisplayRect{34.f, 60.f, 270.f, 420.f};

} // namespace editorlayout
