// The process-wide store of decoded images and font faces: every graphics context gets the one
// decoding of a file, a file rewritten in place is read again, and letting go of the store (the
// module's exit) leaves what an open editor holds drawable. Also the files a library carries in
// itself: where they come in the lookup, and bytes that are no image or font.

#include "SharedResources.h"
#include "EditorTestSupport.h"
#include "ResourceLookup.h"

#include <cairo.h>

using namespace iplug::igraphics;
using namespace qvtest;

namespace
{

class SharedResourcesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    std::filesystem::create_directories(dir);
    // A two-frame image, red then blue, is written as the double-resolution file, so Knob.png at
    // scale 2 resolves to it.
    SolidFrames(dir + "/Knob@2x.png", 20, 40, {COLOR_RED, COLOR_BLUE});
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Each context searches dir as an added folder, and the contexts share nothing but the
  // process-wide store.
  std::unique_ptr<IGraphics> Context()
  {
    auto g = std::make_unique<IGraphics>(static_cast<IGraphicsDelegate*>(nullptr), 100, 100);
    g->AddResourceFolder(dir);
    return g;
  }

  const std::string dir = ProcessDir("shared-resources");
};

} // namespace

TEST_F(SharedResourcesTest, EveryContextGetsTheOneDecodedImageAndFace)
{
  auto a = Context(), b = Context();
  const IBitmap fromA = a->LoadBitmap("Knob.png", 2), fromB = b->LoadBitmap("Knob.png", 2);
  ASSERT_TRUE(fromA.IsValid());
  // Equal API bitmaps mean one decoding serves both contexts.
  EXPECT_EQ(fromA.GetAPIBitmap(), fromB.GetAPIBitmap());
  // Destroying b first shows that the decoding outlives the context that loaded it.
  b.reset();
  EXPECT_EQ(Context()->LoadBitmap("Knob.png", 2).GetAPIBitmap(), fromA.GetAPIBitmap()) << "a later context too";

  ASSERT_TRUE(a->LoadFont("Poppins-Medium", QV_FONT_PATH));
  auto c = Context();
  ASSERT_TRUE(c->LoadFont("Poppins-Medium", QV_FONT_PATH));
  // The font face is shared the same way, by pointer.
  EXPECT_EQ(a->Fonts().Face("Poppins-Medium"), c->Fonts().Face("Poppins-Medium"));
}

TEST_F(SharedResourcesTest, AFileRewrittenInPlaceIsReadAgain)
{
  auto g = Context();
  EXPECT_EQ(g->LoadBitmap("Knob.png", 2).W(), 10);
  // The path is the same but the width is now 60. The store must notice the change rather than
  // serve the cached 20-pixel image, so W() at scale 2 becomes 30.
  SolidFrames(dir + "/Knob@2x.png", 60, 40, {COLOR_GREEN, COLOR_BLUE});
  EXPECT_EQ(g->LoadBitmap("Knob.png", 2).W(), 30);
}

TEST_F(SharedResourcesTest, ClearingLetsGoWhileAnOpenContextKeepsDrawingWhatItHolds)
{
  auto open = Context();
  const IBitmap held = open->LoadBitmap("Knob.png", 2);
  ASSERT_TRUE(open->LoadFont("Poppins-Medium", QV_FONT_PATH));
  // Size counts the cached images and faces, and both kinds were loaded above.
  ASSERT_GT(SharedResources::Get().Size(), 0u);

  SharedResources::Get().Clear();
  EXPECT_EQ(SharedResources::Get().Size(), 0u);
  // After Clear a new context gets a fresh decoding, so the pointers differ, while held still
  // keeps the old one alive.
  EXPECT_NE(Context()->LoadBitmap("Knob.png", 2).GetAPIBitmap(), held.GetAPIBitmap()) << "decoded again";

  // Drawing after the store has let go checks that the bitmap and face the open context holds are
  // still usable.
  open->BeginFrame();
  open->DrawBitmap(held, IRECT(0, 0, 10, 10), 2);
  open->DrawText(IText(12.f, COLOR_BLACK, "Poppins-Medium"), "Hg", IRECT(20, 0, 100, 40));
  open->EndFrame();
  // Blue is the second of the two colors written in SetUp.
  EXPECT_EQ(PixelAt(*open, 5, 5), COLOR_BLUE);
  // This counts every pixel with any alpha in the text rectangle; more than 20 means glyphs were
  // really drawn.
  int inked = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 20; x < 100; ++x)
      inked += PixelAt(*open, x, y).A > 0 ? 1 : 0;
  EXPECT_GT(inked, 20) << "the text is drawn in the face the context holds";
  // The store is process-wide, so it is emptied again to keep its contents out of later tests.
  SharedResources::Get().Clear();
}

TEST(EmbeddedResources, ComeAfterTheFoldersAndBeforeTheNameAsAPath)
{
  const std::string dir = ProcessDir("embedded-lookup");
  std::filesystem::create_directories(dir + "/added");
  SolidFrames(dir + "/added/Knob@2x.png", 4, 4, {COLOR_RED});
  SolidFrames(dir + "/OnDisk.png", 4, 4, {COLOR_RED});
  // These three bytes are no image; that works here because LocateBitmap only finds a resource and
  // never decodes it.
  static const unsigned char kBytes[] = {1, 2, 3};
  const EmbeddedResource items[] = {{"Knob@2x.png", kBytes, 3}, {"Meter@2x.png", kBytes, 3}, {"Font.ttf", kBytes, 3}};
  const EmbeddedResources embedded{items, std::size(items)};
  const std::vector<std::string> none, added{dir + "/added"};

  struct Case
  {
    std::string name;
    // This refers to none or added, both declared above and alive to the end of the test.
    const std::vector<std::string>& folders;
    int target;
    const EmbeddedResource* embedded; // null: a file on disk
    int scale;
  };
  const Case cases[] = {
      {"Meter.png", none, 1, &items[1], 2}, // only the double resolution is carried
      {"meter.PNG", none, 2, &items[1], 2}, // names compared without regard to case
      {"Knob.png", added, 1, nullptr, 2},   // an added folder comes first
      {"Knob.png", none, 2, &items[0], 2},  {dir + "/OnDisk.png", none, 1, nullptr, 1}, // last, the name as a path
  };
  for (const Case& c : cases)
  {
    const auto found = LocateBitmap(c.name, c.target, c.folders, &embedded);
    ASSERT_TRUE(found.has_value()) << c.name;
    EXPECT_EQ(found->embedded, c.embedded) << c.name;
    EXPECT_EQ(found->scale, c.scale) << c.name;
  }
  EXPECT_FALSE(LocateBitmap("Other.png", 1, none, &embedded).has_value());
  // LocateResource matches embedded names without regard to case, as LocateBitmap does.
  const auto font = LocateResource("FONT.TTF", none, &embedded);
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(font->embedded, &items[2]);
  std::filesystem::remove_all(dir);
}

TEST(EmbeddedResources, BytesThatAreNoImageOrFontGiveNothing)
{
  // The bytes start like a PNG signature but hold no image, so decoding must return null.
  static const unsigned char kBytes[] = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
  EXPECT_EQ(APIBitmap::DecodePNG(kBytes, sizeof kBytes, 2), nullptr);
  // A null pointer with a non-zero length must also give null.
  EXPECT_EQ(APIBitmap::DecodePNG(nullptr, 100, 2), nullptr);
  EXPECT_EQ(LoadFontFace(kBytes, sizeof kBytes), nullptr);
  EXPECT_EQ(LoadFontFace(nullptr, 0), nullptr);

  const EmbeddedResource items[] = {{"Broken@2x.png", kBytes, sizeof kBytes}, {"Broken.ttf", kBytes, sizeof kBytes}};
  const EmbeddedResources embedded{items, std::size(items)};
  IGraphics g(static_cast<IGraphicsDelegate*>(nullptr), 100, 100);
  // The broken entries are found by name, so the failure comes from decoding and reaches
  // LoadBitmap and LoadFont as an invalid bitmap and false.
  g.SetEmbeddedResources(&embedded);
  EXPECT_FALSE(g.LoadBitmap("Broken.png").IsValid());
  EXPECT_FALSE(g.LoadFont("Broken", "Broken.ttf"));
}
