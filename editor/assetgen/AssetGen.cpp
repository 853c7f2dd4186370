// Draws the editor's eight bitmaps at double resolution, the only resolution the plug-in ships:
// the background with every label, the correlation strip, the three kinds of switch, the slider
// handle and track, and the trim knob's strip. Built and run by the build; the same font and the
// same Cairo give the same bytes on every run (a test holds their hashes).
//
//   quorvane_assetgen <Poppins-Medium.ttf> <output folder>
//
// Everything is drawn in layout pixels (the editor's 600 x 600 coordinates) on a context scaled
// by two, so the positions below are the ones the editor's layout uses.

#include "CairoDrawTarget.h"
#include "EditorLayout.h"
#include "PluginConfig.h"
#include "ResourceLookup.h"
#include "Utf8.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using namespace editorlayout;

constexpr double kPi = 3.14159265358979323846;
constexpr double kScale = kImageScale; // pixels per layout pixel
constexpr double kEditorSize = PluginConfig::kEditorWidth;
static_assert(PluginConfig::kEditorWidth == PluginConfig::kEditorHeight);

// The step from one frame to the next in the image, in layout pixels: unlike the frame the editor
// shows (FrameH), it keeps the half pixel.
constexpr double Step(const Bitmap& b)
{
  return static_cast<double>(b.pixelH) / b.frames / kImageScale;
}

constexpr double kDeckTop = 462.0;

struct Box
{
  double l, t, r, b;
};
constexpr Box kCorrRect{kCorrMeterPos.x, kCorrMeterPos.y, kCorrMeterPos.x + FrameW(kCorrMeter),
                        kCorrMeterPos.y + FrameH(kCorrMeter)};
constexpr Box kTrimRect{kTrimPos.x, kTrimPos.y, kTrimPos.x + FrameW(kTrimKnob), kTrimPos.y + FrameH(kTrimKnob)};
constexpr Box kDisplay{kDisplayRect.l, kDisplayRect.t, kDisplayRect.r, kDisplayRect.b};

// The switches and the reset button: where they stand, their label and its baseline.
struct Key
{
  Point pos;
  double size;
  bool round;
  const char* label;
  double labelBaseline;
};
constexpr Key kKeys[] = {
    {kWidthGainsPos, FrameW(kBlueBtn), false, "Gains", 574},
    {kWidthLimiterPos, FrameW(kLimiterBtn), false, "Limiter", 574},
    {kMonoMixPos, FrameW(kLimiterBtn), false, "Mono", 574},
    {kResetPos, FrameW(kBlueBtn), false, "Reset", 511},
    {kBypassPos, FrameW(kBypassBtn), true, "Bypass", 578},
};

// Centre of the trim knob within its frame: high enough to leave the knob's value text room.
constexpr double kKnobCentreX = FrameW(kTrimKnob) / 2.0;
constexpr double kKnobCentreY = 24.0;

struct Rgb
{
  double r, g, b;
};
constexpr Rgb Hex(unsigned v)
{
  return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

// The palette: a dark blue-grey panel, light grey text, one warm and one cool accent.
constexpr Rgb kPanelTop = Hex(0x20232a);
constexpr Rgb kPanelBottom = Hex(kPanelRgb);
constexpr Rgb kDeck = Hex(0x121419);
constexpr Rgb kRecess = Hex(0x0b0c0f);
constexpr Rgb kEdge = Hex(0x343944);
constexpr Rgb kEdgeLight = Hex(0x454b57);
constexpr Rgb kText = Hex(0xd7dbe2);
constexpr Rgb kTextDim = Hex(0x8c94a2);
constexpr Rgb kTextFaint = Hex(0x636b78);
constexpr Rgb kAmber = Hex(0xffa63d);
constexpr Rgb kBlue = Hex(0x4aa8ff);
constexpr Rgb kRed = Hex(0xff3b30);
constexpr Rgb kGreen = Hex(0x3ccf6e);

void Source(cairo_t* cr, Rgb c, double a = 1.0)
{
  cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
}

void RoundedRect(cairo_t* cr, double l, double t, double r, double b, double radius)
{
  radius = std::min(radius, std::min(r - l, b - t) / 2.0);
  cairo_new_sub_path(cr);
  cairo_arc(cr, r - radius, t + radius, radius, -kPi / 2, 0);
  cairo_arc(cr, r - radius, b - radius, radius, 0, kPi / 2);
  cairo_arc(cr, l + radius, b - radius, radius, kPi / 2, kPi);
  cairo_arc(cr, l + radius, t + radius, radius, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Fills the current path with a vertical gradient, top at y = 0 to bottom at y = height, and
// keeps the path (for an outline).
void FillVertical(cairo_t* cr, double height, Rgb top, Rgb bottom)
{
  cairo_pattern_t* grad = cairo_pattern_create_linear(0, 0, 0, height);
  cairo_pattern_add_color_stop_rgb(grad, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(grad, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, grad);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(grad);
}

// A lit disc of radius r around (cx, cy) fading from alpha at the centre to nothing at its edge.
void Glow(cairo_t* cr, double cx, double cy, double r, Rgb c, double alpha)
{
  cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
  cairo_pattern_add_color_stop_rgba(glow, 0, c.r, c.g, c.b, alpha);
  cairo_pattern_add_color_stop_rgba(glow, 1, c.r, c.g, c.b, 0.0);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_set_source(cr, glow);
  cairo_fill(cr);
  cairo_pattern_destroy(glow);
}

// A surface of exactly w x h pixels, cleared to transparent, drawn in layout pixels.
struct Canvas
{
  cairo_surface_t* surface;
  cairo_t* cr;
  Canvas(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface))
  {
    cairo_scale(cr, kScale, kScale);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  }
  ~Canvas()
  {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  bool Write(const std::filesystem::path& path) const
  {
    cairo_surface_flush(surface);
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS
           && cairo_surface_write_to_png(surface, path.string().c_str()) == CAIRO_STATUS_SUCCESS;
  }
};

enum class Align
{
  Left,
  Centre,
  Right
};

// Text in the editor's font. Letter spacing is added between characters; y is the baseline.
class Typesetter
{
public:
  explicit Typesetter(const std::string& fontPath) { mLoaded = mFonts.LoadFont("ui", fontPath); }
  bool Loaded() const { return mLoaded; }

  void Text(cairo_t* cr, const char* str, double x, double y, double size, Rgb colour, Align align = Align::Left,
            double spacing = 0.0, double alpha = 1.0) const
  {
    Prepare(cr, size);
    const double width = Width(cr, str, spacing);
    if (align == Align::Centre)
      x -= width / 2.0;
    if (align == Align::Right)
      x -= width;
    Source(cr, colour, alpha);
    EachChar(cr, str, [&](const char* one, double advance) {
      cairo_move_to(cr, x, y);
      cairo_show_text(cr, one);
      x += advance + spacing;
    });
  }

private:
  // Calls f with each character of str (UTF-8) as a string of its own and its advance.
  template <class F>
  static void EachChar(cairo_t* cr, const char* str, F&& f)
  {
    const std::string_view text(str);
    for (size_t at = 0; at < text.size();)
    {
      const size_t next = iplug::NextUtf8Char(text, at);
      const std::string one(text.substr(at, next - at));
      cairo_text_extents_t e;
      cairo_text_extents(cr, one.c_str(), &e);
      f(one.c_str(), e.x_advance);
      at = next;
    }
  }
  void Prepare(cairo_t* cr, double size) const
  {
    cairo_set_font_face(cr, mFonts.Face("ui"));
    cairo_set_font_size(cr, size);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
  }
  static double Width(cairo_t* cr, const char* str, double spacing)
  {
    double w = 0.0;
    int count = 0;
    EachChar(cr, str, [&](const char*, double advance) {
      w += advance;
      ++count;
    });
    return w + spacing * std::max(0, count - 1);
  }

  iplug::igraphics::FontRegistry mFonts;
  bool mLoaded = false;
};

void Line(cairo_t* cr, double x0, double y0, double x1, double y1, Rgb c, double alpha, double width)
{
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  Source(cr, c, alpha);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

void HLine(cairo_t* cr, double x0, double x1, double y, Rgb c, double alpha = 1.0, double width = 1.0)
{
  Line(cr, x0, y, x1, y, c, alpha, width);
}

void VLine(cairo_t* cr, double x, double y0, double y1, Rgb c, double alpha = 1.0, double width = 1.0)
{
  Line(cr, x, y0, x, y1, c, alpha, width);
}

// A recessed well: darker inside, a light lower edge.
void Well(cairo_t* cr, double l, double t, double r, double b, double radius)
{
  RoundedRect(cr, l, t, r, b, radius);
  Source(cr, kRecess);
  cairo_fill_preserve(cr);
  Source(cr, Hex(0x000000), 0.6);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  HLine(cr, l + radius, r - radius, b + 0.5, kEdgeLight, 0.55, 0.75);
}

// ------------------------------------------------------------------ background

void DrawBackground(cairo_t* cr, const Typesetter& ts)
{
  // Panel.
  cairo_rectangle(cr, 0, 0, kEditorSize, kEditorSize);
  FillVertical(cr, kEditorSize, kPanelTop, kPanelBottom);
  cairo_new_path(cr);

  // Title.
  ts.Text(cr, "QUORVANE", kDisplay.l, 34, 19, kText, Align::Left, 3.0);
  ts.Text(cr, "stereo width by frequency", kDisplay.l + 138, 33, 9, kTextDim);
  ts.Text(cr, "VARNHOLLOW", kSliderX + kSliderTrackLength, 33, 8, kTextFaint, Align::Right, 2.0);

  // Frame behind the two displays, their axis labels and a key to what they draw.
  const Box d = kDisplay;
  RoundedRect(cr, d.l - 6, d.t - 6, d.r + 6, d.b + 6, 6);
  Source(cr, Hex(0x0e1013));
  cairo_fill_preserve(cr);
  Source(cr, kEdge);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  cairo_rectangle(cr, d.l, d.t, d.r - d.l, d.b - d.t);
  Source(cr, Hex(0x000000));
  cairo_fill(cr);

  const char* frequencies[] = {"20 kHz", "2 kHz", "200 Hz", "20 Hz"};
  for (int i = 0; i < 4; ++i)
  {
    const double y = d.t + i * (d.b - d.t) / 3.0;
    HLine(cr, d.r + 6, d.r + 10, y, kTextFaint);
    ts.Text(cr, frequencies[i], d.r + 13, y + 3.2, 8.5, kTextDim);
  }
  // Width factors of the curve, as the display's columns place them: 3 at either edge, 0 in the middle.
  const char* factors[] = {"3", "2", "1", "0", "1", "2", "3"};
  for (int i = 0; i < 7; ++i)
  {
    const double x = d.l + i * (d.r - d.l) / 6.0;
    VLine(cr, x, d.b + 6, d.b + 9, kTextFaint);
    ts.Text(cr, factors[i], x, d.b + 18, 8, kTextDim, Align::Centre);
  }
  ts.Text(cr, "width", d.r + 13, d.b + 18, 8, kTextFaint);
  // Key.
  const double ky = 447.5;
  HLine(cr, d.l, d.l + 14, ky - 3, Hex(0x008c00), 1.0, 5.0);
  ts.Text(cr, "meter", d.l + 18, ky, 8.5, kTextDim);
  HLine(cr, d.l + 62, d.l + 76, ky - 3, Hex(0x7d7dff), 0.9, 2.0);
  ts.Text(cr, "curve", d.l + 80, ky, 8.5, kTextDim);
  HLine(cr, d.l + 124, d.l + 138, ky - 3, Hex(0xc80000), 1.0, 2.0);
  ts.Text(cr, "Mono Safe limit", d.l + 142, ky, 8.5, kTextDim);

  // Sliders: a label and the range under each track, a rule above "Master".
  const char* names[] = {"20 kHz", "2 kHz", "200 Hz", "20 Hz", "Master"};
  const char* ranges[] = {"0 - 100 %", "0 - 100 %", "0 - 100 %", "0 - 100 %", "0 - 300 %"};
  for (int i = 0; i < kNumSliders; ++i)
  {
    const double y = kSliderY[i];
    ts.Text(cr, names[i], kSliderX + 4, y + 49, 10.5, kText);
    ts.Text(cr, ranges[i], kSliderX + kSliderTrackLength - 4, y + 49, 8, kTextFaint, Align::Right);
  }
  ts.Text(cr, "WIDTH BY BAND", kSliderX + 4, 44, 7, kTextFaint, Align::Left, 1.5);
  HLine(cr, kSliderX + 4, kSliderX + kSliderTrackLength - 4, 366.5, kEdge);

  // The deck along the bottom.
  cairo_rectangle(cr, 0, kDeckTop, kEditorSize, kEditorSize - kDeckTop);
  Source(cr, kDeck);
  cairo_fill(cr);
  HLine(cr, 0, kEditorSize, kDeckTop + 0.5, kEdge);

  // Correlation strip: its well, label and scale from -1 to +1.
  const Box c = kCorrRect;
  ts.Text(cr, "Correlation", c.l, c.t - 6, 9.5, kText);
  Well(cr, c.l - 2, c.t - 2, c.r + 2, c.b + 2, 2.5);
  const char* marks[] = {"-1", "-0.5", "0", "+0.5", "+1"};
  for (int i = 0; i < 5; ++i)
  {
    const double x = c.l + 1 + i * (c.r - c.l - 2) / 4.0;
    VLine(cr, x, c.b + 3, c.b + (i % 2 ? 5 : 7), kTextFaint);
    ts.Text(cr, marks[i], x, c.b + 16, 8, i % 2 ? kTextFaint : kTextDim, Align::Centre);
  }

  // Sockets and labels of the switches, the reset button and the knob.
  for (const Key& s : kKeys)
  {
    const double x = s.pos.x, y = s.pos.y;
    Well(cr, x - 3, y - 3, x + s.size + 3, y + s.size + 3, s.round ? (s.size + 6) / 2.0 : 6);
    ts.Text(cr, s.label, x + s.size / 2.0, s.labelBaseline, 9.5, kText, Align::Centre);
  }
  const Box k = kTrimRect;
  ts.Text(cr, "Trim", (k.l + k.r) / 2, k.t - 5, 9.5, kText, Align::Centre);
  // The knob writes its value in red over its lower part: a dark plate keeps it legible.
  RoundedRect(cr, k.l - 2, k.b - 19, k.r + 2, k.b + 5, 4);
  Source(cr, kRecess);
  cairo_fill(cr);
}

// ------------------------------------------------------------------ correlation strip

void DrawCorrMeter(cairo_t* cr)
{
  // Frame f shows the meter value f / 100, that is the correlation f / 50 - 1: lit from the
  // middle (no correlation) towards the value, red for opposed channels, green for alike.
  const double w = FrameW(kCorrMeter), h = FrameH(kCorrMeter);
  const double x0 = 1.0, x1 = w - 1.0, mid = (x0 + x1) / 2;
  cairo_pattern_t* scale = cairo_pattern_create_linear(x0, 0, x1, 0);
  cairo_pattern_add_color_stop_rgb(scale, 0.0, kRed.r, kRed.g, kRed.b);
  cairo_pattern_add_color_stop_rgb(scale, 0.5, kAmber.r, kAmber.g, kAmber.b);
  cairo_pattern_add_color_stop_rgb(scale, 1.0, kGreen.r, kGreen.g, kGreen.b);
  for (int f = 0; f < kCorrMeter.frames; ++f)
  {
    const double x = x0 + (f / 100.0) * (x1 - x0);
    cairo_save(cr);
    cairo_translate(cr, 0, f * Step(kCorrMeter));
    RoundedRect(cr, 0, 0, w, h, 2);
    Source(cr, Hex(0x07080a));
    cairo_fill(cr);
    // The whole scale, faint, then the lit part.
    cairo_rectangle(cr, x0, h / 2 - 1, x1 - x0, 2);
    cairo_set_source(cr, scale);
    cairo_save(cr);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, 0.2);
    cairo_restore(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, std::min(mid, x), 1.5, std::fabs(x - mid), h - 3);
    cairo_set_source(cr, scale);
    cairo_save(cr);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, 0.9);
    cairo_restore(cr);
    cairo_new_path(cr);
    // The middle, and the value's marker.
    VLine(cr, mid, 1, h - 1, kTextFaint, 0.9, 0.5);
    cairo_rectangle(cr, x - 1.0, 0.5, 2.0, h - 1);
    Source(cr, Hex(0xffffff), 0.95);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_pattern_destroy(scale);
}

// ------------------------------------------------------------------ switches and buttons

// A square key with rounded corners and an LED; lit on the second frame.
void DrawKey(cairo_t* cr, double size, int frame, Rgb led)
{
  const bool on = frame == 1;
  const double inset = 1.0;
  RoundedRect(cr, inset, inset, size - inset, size - inset, 4.5);
  FillVertical(cr, size, on ? Hex(0x3b4150) : Hex(0x363b45), on ? Hex(0x242833) : Hex(0x1d2027));
  Source(cr, on ? led : Hex(0x000000), on ? 0.8 : 0.7);
  cairo_set_line_width(cr, on ? 1.2 : 1.0);
  cairo_stroke(cr);

  const double cx = size / 2, cy = size / 2, r = size * 0.17;
  if (on)
    Glow(cr, cx, cy, r * 3.0, led, 0.55);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  if (on)
  {
    cairo_pattern_t* lens = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.3, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgb(lens, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(lens, 0.35, led.r, led.g, led.b);
    cairo_pattern_add_color_stop_rgb(lens, 1, led.r * 0.7, led.g * 0.7, led.b * 0.7);
    cairo_set_source(cr, lens);
    cairo_pattern_destroy(lens);
  }
  else
  {
    Source(cr, Hex(0x121418));
  }
  cairo_fill_preserve(cr);
  Source(cr, on ? led : Hex(0x4a505c), on ? 0.9 : 1.0);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
}

// The bypass key: round, with a power symbol that glows red while bypassed.
void DrawBypassKey(cairo_t* cr, double size, int frame)
{
  const bool on = frame == 1;
  const double cx = size / 2, cy = size / 2, r = size / 2 - 1.0;
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  FillVertical(cr, size, Hex(0x383d47), Hex(0x1b1e24));
  Source(cr, on ? kRed : Hex(0x000000), on ? 0.9 : 0.7);
  cairo_set_line_width(cr, on ? 1.4 : 1.0);
  cairo_stroke(cr);
  if (on)
    Glow(cr, cx, cy, r, kRed, 0.35);
  const Rgb ink = on ? Hex(0xff6a60) : Hex(0x7a818e);
  const double s = r * 0.48;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_arc(cr, cx, cy + 0.6, s, -kPi / 2 + 0.75, 3 * kPi / 2 - 0.75);
  Source(cr, ink);
  cairo_set_line_width(cr, 1.8);
  cairo_stroke(cr);
  cairo_move_to(cr, cx, cy - s - 1.2);
  cairo_line_to(cr, cx, cy - 0.6);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

template <class DrawFrame>
void DrawFrames(cairo_t* cr, double frameH, int frames, DrawFrame&& draw)
{
  for (int f = 0; f < frames; ++f)
  {
    cairo_save(cr);
    cairo_translate(cr, 0, f * frameH);
    cairo_rectangle(cr, 0, 0, 1e4, frameH);
    cairo_clip(cr);
    draw(f);
    cairo_restore(cr);
  }
}

// ------------------------------------------------------------------ slider

void DrawHandle(cairo_t* cr)
{
  const double w = FrameW(kWidthKnob), h = FrameH(kWidthKnob);
  // Shadow, cap, grip lines and the centre mark.
  RoundedRect(cr, 1.0, 1.5, w, h, 3);
  Source(cr, Hex(0x000000), 0.45);
  cairo_fill(cr);
  cairo_pattern_t* cap = cairo_pattern_create_linear(0, 0, w, 0);
  cairo_pattern_add_color_stop_rgb(cap, 0.0, 0xb8 / 255.0, 0xbe / 255.0, 0xc8 / 255.0);
  cairo_pattern_add_color_stop_rgb(cap, 0.45, 0xe9 / 255.0, 0xec / 255.0, 0xf1 / 255.0);
  cairo_pattern_add_color_stop_rgb(cap, 1.0, 0x8f / 255.0, 0x96 / 255.0, 0xa2 / 255.0);
  RoundedRect(cr, 0.5, 0.5, w - 1.0, h - 1.0, 3);
  cairo_set_source(cr, cap);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(cap);
  Source(cr, Hex(0x2a2e36));
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  for (double y : {7.0, 10.0, h - 11.5, h - 8.5})
    HLine(cr, 4, w - 5, y, Hex(0x6f7682), 0.8, 0.7);
  cairo_rectangle(cr, w / 2 - 1.0, 13, 2.0, h - 26);
  Source(cr, kBlue);
  cairo_fill(cr);
}

void DrawTrack(cairo_t* cr)
{
  const double w = FrameW(kWidthKnobBkg), cy = FrameH(kWidthKnob) / 2.0, inset = FrameW(kWidthKnob) / 2.0;
  // The groove along which the handle's centre travels, and eleven ticks under it.
  RoundedRect(cr, inset - 2, cy - 2.5, w - inset + 2, cy + 2.5, 2.5);
  Source(cr, kRecess);
  cairo_fill_preserve(cr);
  Source(cr, Hex(0x000000), 0.8);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  HLine(cr, inset, w - inset, cy + 3.1, kEdgeLight, 0.5, 0.6);
  for (int i = 0; i <= 10; ++i)
  {
    const double x = inset + i * (w - 2 * inset) / 10.0;
    VLine(cr, x, cy + 6, cy + (i % 5 == 0 ? 11 : 9), i % 5 == 0 ? kTextDim : kTextFaint, 1.0, 0.8);
  }
}

// ------------------------------------------------------------------ trim knob

void DrawKnobFrame(cairo_t* cr, int frame)
{
  const double v = frame / 100.0;
  const double cx = kKnobCentreX, cy = kKnobCentreY, rTrack = 19.5, rBody = 14.5;
  const double a0 = 0.75 * kPi, a1 = 2.25 * kPi, aMid = 1.5 * kPi;
  const double a = a0 + v * (a1 - a0);

  // Scale dots at -6, -3, 0, +3 and +6 dB.
  for (int i = 0; i <= 4; ++i)
  {
    const double t = a0 + i * (a1 - a0) / 4.0;
    cairo_arc(cr, cx + (rTrack + 4.0) * std::cos(t), cy + (rTrack + 4.0) * std::sin(t), i == 2 ? 1.1 : 0.8, 0, 2 * kPi);
    Source(cr, i == 2 ? kTextDim : kTextFaint);
    cairo_fill(cr);
  }
  // Track ring, then the lit arc from 0 dB to the value: warm for gain, cool for cut.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_arc(cr, cx, cy, rTrack, a0, a1);
  Source(cr, kRecess);
  cairo_set_line_width(cr, 3.2);
  cairo_stroke(cr);
  if (std::fabs(a - aMid) > 1e-9)
  {
    if (a > aMid)
      cairo_arc(cr, cx, cy, rTrack, aMid, a);
    else
      cairo_arc(cr, cx, cy, rTrack, a, aMid);
    Source(cr, a > aMid ? kAmber : kBlue);
    cairo_set_line_width(cr, 2.4);
    cairo_stroke(cr);
  }
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);

  // Body with a soft shadow and a bevelled rim.
  cairo_arc(cr, cx + 0.8, cy + 1.5, rBody + 0.5, 0, 2 * kPi);
  Source(cr, Hex(0x000000), 0.5);
  cairo_fill(cr);
  cairo_pattern_t* body = cairo_pattern_create_radial(cx - 4, cy - 5, 1, cx, cy, rBody);
  cairo_pattern_add_color_stop_rgb(body, 0, 0x4a / 255.0, 0x50 / 255.0, 0x5c / 255.0);
  cairo_pattern_add_color_stop_rgb(body, 1, 0x23 / 255.0, 0x26 / 255.0, 0x2d / 255.0);
  cairo_arc(cr, cx, cy, rBody, 0, 2 * kPi);
  cairo_set_source(cr, body);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(body);
  Source(cr, Hex(0x0b0c0f));
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  // Pointer.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, cx + 5.0 * std::cos(a), cy + 5.0 * std::sin(a));
  cairo_line_to(cr, cx + (rBody - 2.5) * std::cos(a), cy + (rBody - 2.5) * std::sin(a));
  Source(cr, Hex(0xf2f4f7));
  cairo_set_line_width(cr, 2.2);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

bool Save(const Canvas& c, const std::filesystem::path& dir, const char* name)
{
  if (c.Write(dir / name))
    return true;
  std::fprintf(stderr, "quorvane_assetgen: could not write %s\n", (dir / name).string().c_str());
  return false;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: quorvane_assetgen <Poppins-Medium.ttf> <output folder>\n");
    return 2;
  }
  const Typesetter ts(argv[1]);
  if (!ts.Loaded())
  {
    std::fprintf(stderr, "quorvane_assetgen: cannot load the font %s (scripts/fetch-assets fetches it)\n", argv[1]);
    return 1;
  }
  const std::filesystem::path dir = argv[2];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);

  bool ok = true;
  for (const Bitmap& b : kBitmaps)
  {
    Canvas c(b.pixelW, b.pixelH);
    const double step = Step(b);
    const std::string file = b.file;
    if (file == kBackground.file)
      DrawBackground(c.cr, ts);
    else if (file == kCorrMeter.file)
      DrawCorrMeter(c.cr);
    else if (file == kBypassBtn.file)
      DrawFrames(c.cr, step, b.frames, [&](int f) { DrawBypassKey(c.cr, FrameW(b), f); });
    else if (file == kLimiterBtn.file)
      DrawFrames(c.cr, step, b.frames, [&](int f) { DrawKey(c.cr, FrameW(b), f, kAmber); });
    else if (file == kBlueBtn.file)
      DrawFrames(c.cr, step, b.frames, [&](int f) { DrawKey(c.cr, FrameW(b), f, kBlue); });
    else if (file == kWidthKnob.file)
      DrawHandle(c.cr);
    else if (file == kWidthKnobBkg.file)
      DrawTrack(c.cr);
    else if (file == kTrimKnob.file)
      DrawFrames(c.cr, step, b.frames, [&](int f) { DrawKnobFrame(c.cr, f); });
    const std::string name = iplug::igraphics::ScaledResourceName(file, kImageScale);
    ok = Save(c, dir, name.c_str()) && ok;
  }
  return ok ? 0 : 1;
}
