// A module for the look-up test, built into a bundle of its own (LookupProbe.vst3): it answers
// where the graphics layer, loaded as part of a bundle, finds that bundle's resources.

#include "IGraphics.h"
#include "ResourceLookup.h"

#include <string>

using namespace iplug::igraphics;

extern "C" __attribute__((visibility("default"))) const char* LookupProbeResources()
{
  static std::string folder;
  folder = OwnBundleResources().value_or("");
  return folder.c_str();
}

// Whether a graphics context with a bundle identifier finds the bitmap, and its layout width.
extern "C" __attribute__((visibility("default"))) int LookupProbeBitmapWidth(const char* name)
{
  IGraphics g(static_cast<IGraphicsDelegate*>(nullptr), 100, 100);
  g.SetBundleID("com.example.probe");
  const IBitmap b = g.LoadBitmap(name);
  return b.IsValid() ? b.W() : -1;
}
