#pragma once

// Shared by the drawing layer's tests (tests/platform/igraphics) and the editor tests: small PNG
// strips made on the spot, a delegate with the editor's parameters that records what the controls
// tell it, and helpers over recorded drawing.

#include "IGEditorDelegate.h"
#include "IGraphics.h"
#include "RecordingDrawTarget.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qvtest
{

using namespace iplug::igraphics;

// Writes a PNG of w x h pixels; paint(cr, frame, x0, y0, fw, fh) draws each of n frames.
inline void WriteStrip(const std::string& path, int w, int h, int n, bool horizontal,
                       const std::function<void(cairo_t*, int, double, double, double, double)>& paint)
{
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  const double fw = horizontal ? static_cast<double>(w) / n : w;
  const double fh = horizontal ? h : static_cast<double>(h) / n;
  for (int f = 0; f < n; ++f)
  {
    cairo_save(cr);
    const double x0 = horizontal ? f * fw : 0.0, y0 = horizontal ? 0.0 : f * fh;
    cairo_rectangle(cr, x0, y0, fw, fh);
    cairo_clip(cr);
    paint(cr, f, x0, y0, fw, fh);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

inline void SolidFrames(const std::string& path, int w, int h, const std::vector<IColor>& colors,
                        bool horizontal = false)
{
  WriteStrip(path, w, h, static_cast<int>(colors.size()), horizontal,
             [&](cairo_t* cr, int f, double, double, double, double) {
               const IColor& c = colors[static_cast<size_t>(f)];
               cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
               cairo_paint(cr);
             });
}

// Stand-ins for the editor's images at double resolution, with the pixel sizes of the real ones.
inline void WriteEditorAssets(const std::string& dir)
{
  std::filesystem::create_directories(dir);
  // Slider handle: a rounded grey cap.
  WriteStrip(dir + "/WidthKnob@2x.png", 37, 68, 1, false, [](cairo_t* cr, int, double, double, double w, double h) {
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.9);
    cairo_rectangle(cr, 3, 3, w - 6, h - 6);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.3);
    cairo_rectangle(cr, w / 2 - 2, 8, 4, h - 16);
    cairo_fill(cr);
  });
  // Slider track: a dark groove on a panel.
  WriteStrip(dir + "/WidthKnobBkg@2x.png", 485, 120, 1, false,
             [](cairo_t* cr, int, double, double, double w, double h) {
               cairo_set_source_rgb(cr, 0.16, 0.18, 0.22);
               cairo_paint(cr);
               cairo_set_source_rgb(cr, 0.05, 0.05, 0.07);
               cairo_rectangle(cr, 10, 30, w - 20, 8);
               cairo_fill(cr);
               (void)h;
             });
  // Trim knob: 101 frames of a dial whose pointer turns through 270 degrees.
  WriteStrip(dir + "/TrimKnob@2x.png", 120, 12120, 101, false,
             [](cairo_t* cr, int f, double x0, double y0, double w, double h) {
               const double cx = x0 + w / 2, cy = y0 + h / 2, r = w * 0.42;
               cairo_set_source_rgb(cr, 0.3, 0.32, 0.38);
               cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
               cairo_fill(cr);
               const double a = (135.0 + 270.0 * f / 100.0) * M_PI / 180.0;
               cairo_set_source_rgb(cr, 1, 0.6, 0.1);
               cairo_set_line_width(cr, 6);
               cairo_move_to(cr, cx, cy);
               cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
               cairo_stroke(cr);
             });
  // Two-frame switch (off grey, on blue) and button.
  SolidFrames(dir + "/BlueBtn@2x.png", 51, 102, {IColor(255, 90, 90, 90), IColor(255, 40, 120, 255)});
  SolidFrames(dir + "/BypassBtn@2x.png", 59, 118, {IColor(255, 60, 60, 60), IColor(255, 230, 40, 40)});
}

// The editor's parameters, as the plug-in declares them (indices 0 to 10).
class TestDelegate : public IGEditorDelegate
{
public:
  TestDelegate() : IGEditorDelegate(11)
  {
    const char* widthNames[] = {"20k Width", "2k Width", "200Hz Width", "20Hz Width"};
    const double widthDefaults[] = {100, 100, 90, 0};
    GetParam(0)->InitEnum("Bypass", 0, 2, "", 0, "", "Process", "Bypassed");
    for (int i = 0; i < 4; ++i)
      GetParam(1 + i)->InitDouble(widthNames[i], widthDefaults[i], 0, 100, 1);
    GetParam(5)->InitDouble("Master Width", 100, 0, 300, 1, "%");
    GetParam(6)->InitEnum("Width Gains", 1, 2, "", 0, "", "No adjust", "Width Adjust");
    GetParam(7)->InitEnum("Width Limiter", 1, 2, "", 0, "", "No Limiting", "Mono Safe");
    GetParam(8)->InitDouble("Output Trim", 0, -6, 6, 0.1, "dB");
    GetParam(9)->InitEnum("Mono Mix", 0, 2, "", 0, "", "Stereo", "Mono Mix");
    GetParam(10)->InitDouble("UI Scale", 1, 0.67, 1.5, 0.01, "", iplug::IParam::kFlagCannotAutomate);
    for (int i = 0; i < NParams(); ++i)
      GetParam(i)->SetToDefault();
  }

  void BeginInformHostOfParamChangeFromUI(int idx) override { log.push_back("begin " + std::to_string(idx)); }
  void EndInformHostOfParamChangeFromUI(int idx) override { log.push_back("end " + std::to_string(idx)); }
  void SendParameterValueFromUI(int idx, double v) override
  {
    log.push_back("send " + std::to_string(idx));
    sent.push_back({idx, v});
    IGEditorDelegate::SendParameterValueFromUI(idx, v);
  }
  int Count(const std::string& prefix) const
  {
    int n = 0;
    for (const auto& s : log)
      n += s.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  std::vector<std::string> log;
  std::vector<std::pair<int, double>> sent;
};

// A folder of its own for each test process (ctest runs tests side by side).
inline std::string ProcessDir(const char* what)
{
  return std::string(QV_TEST_BINARY_DIR) + "/" + what + "-" + std::to_string(::getpid());
}

inline std::string SnapshotPath(const std::string& name)
{
  const std::string dir = std::string(QV_TEST_BINARY_DIR) + "/snapshots";
  std::filesystem::create_directories(dir);
  return dir + "/" + name + ".png";
}

inline std::vector<const DrawOp*> OpsOf(const RecordingDrawTarget& r, DrawOp::Kind kind)
{
  std::vector<const DrawOp*> out;
  for (const DrawOp& op : r.Ops())
    if (op.kind == kind)
      out.push_back(&op);
  return out;
}

// Pixel (alpha, red, green, blue) of the image at window pixel (x, y), unpremultiplied.
inline IColor PixelAt(const IGraphics& g, int x, int y)
{
  cairo_surface_t* s = g.GetSurface();
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  uint32_t p;
  std::memcpy(&p, data + y * stride + x * 4, 4);
  const int a = static_cast<int>(p >> 24);
  auto un = [a](uint32_t c) { return a == 0 ? 0 : static_cast<int>((c * 255 + a / 2) / a); };
  return IColor(a, un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF));
}

} // namespace qvtest
