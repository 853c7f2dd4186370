// Where the editor's files are found: the bundle a module lies in, the shared folder under the
// user's Music folder, and the order of the places searched.

#include "ResourceLookup.h"
#include "EditorTestSupport.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>

using namespace iplug::igraphics;
using namespace qvtest;

namespace
{

void Touch(const std::filesystem::path& p)
{
  // The parent folders are made first because the stream does not create them, and the single byte
  // makes the file non-empty.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// Sets HOME for the life of the object.
class ScopedHome
{
public:
  // When HOME is unset, mOld stays empty.
  explicit ScopedHome(const std::string& home)
  {
    if (const char* old = std::getenv("HOME"))
      mOld = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~ScopedHome()
  {
    // An empty saved value is read as "HOME was not set", so HOME is unset again rather than set
    // to an empty string.
    if (mOld.empty())
      ::unsetenv("HOME");
    else
      ::setenv("HOME", mOld.c_str(), 1);
  }

private:
  std::string mOld;
};

} // namespace

TEST(ResourceLookup, BundleResourcesBelongToAModuleInsideContents)
{
  const std::filesystem::path root = ProcessDir("bundles");
  // Anything left from an earlier run is removed first, so old files cannot change the outcome.
  std::filesystem::remove_all(root);
  Touch(root / "A.vst3/Contents/x86_64-linux/A.so");
  std::filesystem::create_directories(root / "A.vst3/Contents/Resources");
  Touch(root / "B.vst3/Contents/x86_64-linux/B.so"); // a bundle without resources
  Touch(root / "lib/C.so");                          // no bundle at all

  struct Case
  {
    std::string module;
    std::optional<std::string> resources;
  };
  // Only A has both a module under Contents/<arch>/ and a Contents/Resources folder beside it. B
  // lacks that folder, C lies outside any .vst3, and an empty path names nothing.
  const Case cases[] = {
      {(root / "A.vst3/Contents/x86_64-linux/A.so").string(), (root / "A.vst3/Contents/Resources").string()},
      {(root / "B.vst3/Contents/x86_64-linux/B.so").string(), std::nullopt},
      {(root / "lib/C.so").string(), std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BundleResourcesOfModule(c.module), c.resources) << c.module;
  EXPECT_EQ(OwnBundleResources(), std::nullopt) << "a test program lies in no bundle";
  std::filesystem::remove_all(root);
}

TEST(ResourceLookup, ALoadedModuleFindsItsOwnBundle)
{
  // QV_LOOKUP_PROBE is the path of a probe library built inside a bundle. RTLD_LOCAL keeps its
  // symbols out of the global namespace, so its lookup resolves its own bundle rather than this
  // program's.
  void* module = ::dlopen(QV_LOOKUP_PROBE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto resources = reinterpret_cast<const char* (*)()>(::dlsym(module, "LookupProbeResources"));
  auto bitmapWidth = reinterpret_cast<int (*)(const char*)>(::dlsym(module, "LookupProbeBitmapWidth"));
  ASSERT_NE(resources, nullptr);
  ASSERT_NE(bitmapWidth, nullptr);
  EXPECT_EQ(std::filesystem::path(resources()), std::filesystem::path(QV_LOOKUP_PROBE_RESOURCES));
  EXPECT_EQ(bitmapWidth("WidthKnob.png"), 18) << "found at double resolution in the bundle";
  // -1 is what the probe gives back when no file of that name is found.
  EXPECT_EQ(bitmapWidth("TrimKnob.png"), -1) << "not in that bundle";
  ::dlclose(module);
}

TEST(ResourceLookup, AddedFoldersThenTheBundleThenTheSharedFolderThenThePath)
{
  const std::filesystem::path root = ProcessDir("lookup-order");
  std::filesystem::remove_all(root);
  // HOME points into the test folder, so the shared folder lands there. HOME is restored when home
  // goes out of scope at the end of the test.
  const ScopedHome home((root / "home").string());
  const std::filesystem::path shared = root / "home/Music/Quorvane/Resources";
  EXPECT_EQ(SharedResourcesFolder("Quorvane"), shared.string());
  EXPECT_EQ(SharedResourcesFolder(""), std::nullopt);

  // One name in two places, told apart by size; another only in the shared folder.
  std::filesystem::create_directories(root / "added");
  std::filesystem::create_directories(shared);
  // The widths tell the copies apart: 10 comes from the added folder, 20 from the shared folder
  // and 30 from the name read as a path.
  SolidFrames((root / "added/Knob.png").string(), 10, 10, {COLOR_RED});
  SolidFrames((shared / "Knob.png").string(), 20, 20, {COLOR_RED});
  SolidFrames((shared / "Only@2x.png").string(), 40, 40, {COLOR_RED});
  SolidFrames((root / "AsPath.png").string(), 30, 30, {COLOR_RED});

  IGraphics g(static_cast<IGraphicsDelegate*>(nullptr), 100, 100);
  g.SetSharedResourcesSubPath("Quorvane");
  EXPECT_EQ(g.LoadBitmap("Only.png").W(), 20) << "the shared folder, at double resolution";
  // No folder has been added yet, so the shared copy answers.
  EXPECT_EQ(g.LoadBitmap("Knob.png").W(), 20);
  g.AddResourceFolder((root / "added").string());
  // Added folders come before the shared folder, and no bundle folder appears because this program
  // lies in no bundle.
  EXPECT_EQ(g.GetSearchFolders(), (std::vector<std::string>{(root / "added").string(), shared.string()}));
  EXPECT_EQ(g.LoadBitmap("Knob.png").W(), 10) << "an added folder comes first";
  EXPECT_EQ(g.LoadBitmap((root / "AsPath.png").string().c_str()).W(), 30) << "last, the name as a path";
  EXPECT_FALSE(g.LoadBitmap("Nowhere.png").IsValid());
  g.SetBundleID("com.example.none");
  EXPECT_EQ(g.GetSearchFolders().size(), 2u) << "this program lies in no bundle";
  std::filesystem::remove_all(root);
}
