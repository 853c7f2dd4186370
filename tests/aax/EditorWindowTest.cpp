// The AAX build's editor reads its images and font from the data embedded in its own library:
// with no folder added, it finds all eight images and the font and draws exactly the pixels of the
// VST3 module's editor window, whose files come from the bundle. Needs an X server for the VST3
// window (ctest runs it under scripts/with-xvfb).
//
// Threads: the test's thread plays the host's main and user-interface thread.

#include "EditorLayout.h"
#include "FakeAaxHost.h"
#include "IGraphics.h"
#include "ImageRgb.h"
#include "ModuleWindowHost.h"
#include "Quorvane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Steinberg;

namespace
{

// The VST3 module's editor window at its defaults: 0xRRGGBB per pixel.
std::vector<uint32_t> Vst3EditorWindow()
{
  wintest::ModuleWindowHost host;
  if (!host.Ok() || !host.OpenView())
    return {};
  host.mLoop.Pump(50);
  const auto children = host.mDisplay.Children(host.mParent);
  if (children.size() != 1)
    return {};
  return host.mDisplay.Screenshot(children[0], 600, 600);
}

} // namespace

TEST(AaxEditor, DrawsFromItsOwnLibraryWhatTheVst3EditorWindowShows)
{
  const std::vector<uint32_t> vst3 = Vst3EditorWindow();
  ASSERT_EQ(vst3.size(), 600u * 600u) << "no VST3 editor window (the test runs under scripts/with-xvfb)";

  aaxtest::Instance instance;
  auto* plug = instance.As<Quorvane>();
  ASSERT_NE(plug, nullptr);
  iplug::igraphics::IGraphics* g = plug->OpenEditor();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->GetSearchFolders().empty()) << "no folder to read from: the library's own data alone";
  for (const editorlayout::Bitmap& b : editorlayout::kBitmaps)
  {
    const iplug::igraphics::IBitmap bitmap = g->LoadBitmap(b.file, b.frames);
    EXPECT_TRUE(bitmap.IsValid() && bitmap.GetScale() == 2) << b.file;
  }
  EXPECT_TRUE(g->Fonts().HasFont(editorlayout::kFontID));

  g->Draw();
  const std::vector<uint32_t> aax = qvtest::ImageRgb(*g);
  ASSERT_EQ(aax.size(), vst3.size());
  EXPECT_EQ(qvtest::DifferingPixels(aax, vst3), 0u)
      << "pixels of the AAX editor that differ from the VST3 editor's window";
  plug->CloseEditor();
}
