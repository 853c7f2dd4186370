// The shipped module's editor view, loaded from disk as a host loads it (dlopen, ModuleEntry,
// GetPluginFactory), on a real X server: a scan without a display, a view never attached, a
// host that unloads the plug-in while its view is still open, and a value typed into the editor.
//
// Threads: the test's thread plays the host's main and user-interface thread.

#include "EditorLayout.h"
#include "ModuleWindowHost.h"

#include <gtest/gtest.h>

#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{

TEST(ModuleWindowTest, AScanWithoutADisplayLoadsInstantiatesAndReleases)
{
  wintest::SavedDisplay saved;
  unsetenv("DISPLAY");
  qvtest::Module module;
  ASSERT_TRUE(module.Enter());
  IPluginFactory* factory = module.Factory();
  ASSERT_NE(factory, nullptr);
  {
    qvtest::Instance instance(factory);
    ASSERT_EQ(instance.Start(48000.0, 256), kResultOk);
    // A host that asks for the view anyway gets one; only attaching needs the display.
    IPlugView* view = instance.Controller()->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ViewRect r;
    ASSERT_EQ(view->getSize(&r), kResultTrue);
    EXPECT_EQ(r.getWidth(), 600);
    EXPECT_EQ(r.getHeight(), 600);
    wintest::RunLoop loop;
    wintest::Frame frame(loop);
    view->setFrame(&frame);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t{1}), kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_TRUE(loop.mFds.empty() && loop.mTimers.empty());
    view->setFrame(nullptr);
    view->release();
  }
  factory->release();
  EXPECT_TRUE(module.Exit());
}

class ModuleWindowFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(mHost.mDisplay.Ok()) << "no X server (the test runs under scripts/with-xvfb)";
    ASSERT_TRUE(mHost.Ok());
  }

  // A new editor view of the instance, with the host's frame.
  void MakeView() { ASSERT_TRUE(mView.Make(mInstance->Controller())); }

  // Starts processing and attaches a new editor view to the host's parent window.
  void StartAndAttach()
  {
    ASSERT_EQ(mInstance->Start(44100.0, 512), kResultOk);
    ASSERT_NO_FATAL_FAILURE(MakeView());
    ASSERT_EQ(mView.Attach(mHost.mParent), kResultOk);
  }

  // The screen scale a host gives the view.
  void SetContentScale(float factor)
  {
    IPlugViewContentScaleSupport* scale = nullptr;
    ASSERT_EQ(mView->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scale)), kResultOk);
    EXPECT_EQ(scale->setContentScaleFactor(factor), kResultTrue);
    scale->release();
  }

  // The host releases its view (and the handler the instance holds) when it goes, also after a
  // failed assertion.
  wintest::ModuleWindowHost mHost;
  wintest::Display& mDisplay = mHost.mDisplay;
  wintest::RunLoop& mLoop = mHost.mLoop;
  wintest::Frame& mFrame = mHost.mFrame;
  wintest::HostView& mView = mHost.mView;
  std::unique_ptr<qvtest::Instance>& mInstance = mHost.mInstance;
};

TEST_F(ModuleWindowFixture, AViewNeverAttachedOutlivesItsPlugIn)
{
  ASSERT_NO_FATAL_FAILURE(MakeView());
  ASSERT_NO_FATAL_FAILURE(SetContentScale(1.5f));
  ViewRect r;
  ASSERT_EQ(mView->getSize(&r), kResultTrue);
  EXPECT_EQ(r.getWidth(), 900);
  // The host lets go of the plug-in first, then of the view.
  mInstance.reset();
  EXPECT_TRUE(mDisplay.Children(mHost.mParent).empty());
  mView.Release();
}

TEST_F(ModuleWindowFixture, AHostThatUnloadsWithTheViewOpen)
{
  ASSERT_NO_FATAL_FAILURE(StartAndAttach());
  mLoop.Pump(100);
  ASSERT_EQ(mDisplay.Children(mHost.mParent).size(), 1u);

  // Instance released (terminate, every interface), factory released, module exited: the view
  // still holds the plug-in and its window keeps running.
  EXPECT_TRUE(mHost.Unload());
  mLoop.Pump(100);
  EXPECT_EQ(mDisplay.Children(mHost.mParent).size(), 1u);

  EXPECT_EQ(mView.Detach(), kResultOk);
  EXPECT_TRUE(mDisplay.Children(mHost.mParent).empty());
  EXPECT_TRUE(mLoop.mFds.empty() && mLoop.mTimers.empty());
  mView.Release();
}

// A project restored with a stored "UI Scale": before attached the view reports the size the
// editor opens at, so attached asks the host for nothing. The first row is an instance whose
// editor has never been open; the others restore another scale after a close.
TEST_F(ModuleWindowFixture, TheSizeReportedBeforeAttachingIsTheSizeTheEditorOpensAt)
{
  const struct
  {
    double uiScale;
    float screenScale;
    int pixels;
  } cases[] = {{1.25, 1.f, 750}, {1.25, 1.5f, 1125}, {0.67, 1.f, 402}, {1.5, 1.f, 900}, {1.0, 2.f, 1200}};
  ASSERT_EQ(mInstance->Start(44100.0, 512), kResultOk);
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "UI Scale " << c.uiScale << ", screen scale " << c.screenScale);
    ASSERT_EQ(mInstance->SetState(qvtest::MakeState(qvtest::DefaultValuesAtUIScale(c.uiScale), 0)), kResultOk);
    ASSERT_NO_FATAL_FAILURE(MakeView());
    ASSERT_NO_FATAL_FAILURE(SetContentScale(c.screenScale));
    ViewRect r;
    ASSERT_EQ(mView->getSize(&r), kResultTrue);
    EXPECT_EQ(r.getWidth(), c.pixels);
    EXPECT_EQ(r.getHeight(), c.pixels);

    const size_t requests = mFrame.mResizeRequests.size();
    ASSERT_EQ(mView.Attach(mHost.mParent), kResultOk);
    EXPECT_EQ(mFrame.mResizeRequests.size(), requests) << "the host was told the size before attached";
    mLoop.Pump(20);
    const std::vector<xcb_window_t> children = mDisplay.Children(mHost.mParent);
    ASSERT_EQ(children.size(), 1u);
    int w = 0, h = 0;
    ASSERT_TRUE(mDisplay.Geometry(children[0], w, h));
    EXPECT_EQ(w, c.pixels);
    EXPECT_EQ(h, c.pixels);

    EXPECT_EQ(mView.Detach(), kResultOk);
    mView.Release();
  }
}

// Typing a value into the trim readout of the shipped editor (a double click under the knob,
// the text, Return): text that reads as a number sets the trim as one gesture (its leading
// numeric part, limited to -6 .. +6 dB); text that does not leaves the trim as it was and tells
// the host nothing.
TEST_F(ModuleWindowFixture, TypedTrimTextThatIsNoNumberLeavesTheTrimAsItWas)
{
  constexpr Vst::ParamID kTrim = 8;
  constexpr double kTrimBefore = 3.0; // dB
  // A point in the trim's readout, the value's text from 18 pixels above the knob's bottom edge
  // to 4 below it: in the middle of the knob's width, 9 pixels above that edge.
  using namespace editorlayout;
  constexpr int kReadoutX = static_cast<int>(kTrimPos.x) + FrameW(kTrimKnob) / 2;
  constexpr int kReadoutY = static_cast<int>(kTrimPos.y) + FrameH(kTrimKnob) - 9;
  auto normalized = [](double db) { return (db + 6.0) / 12.0; };
  wintest::ComponentHandler& handler = mHost.mHandler;
  ASSERT_EQ(mInstance->Controller()->setComponentHandler(&handler), kResultOk);
  ASSERT_NO_FATAL_FAILURE(StartAndAttach());
  mLoop.Pump(60);
  const std::vector<xcb_window_t> children = mDisplay.Children(mHost.mParent);
  ASSERT_EQ(children.size(), 1u);

  const struct
  {
    const char* typed;
    double db;
  } cases[] = {{"xyz", kTrimBefore}, {"", kTrimBefore}, {"-", kTrimBefore}, {".x", kTrimBefore},
               {"-1.5", -1.5},       {"2.5xyz", 2.5},   {"12", 6.0},        {"-9", -6.0}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "typed \"" << c.typed << '"');
    ASSERT_EQ(mInstance->Controller()->setParamNormalized(kTrim, normalized(kTrimBefore)), kResultOk);
    mLoop.Pump(40);
    mDisplay.MoveTo(children[0], kReadoutX, kReadoutY);
    for (int click = 0; click < 2; ++click)
    {
      mDisplay.Button(1, true);
      mDisplay.Button(1, false);
    }
    mLoop.Pump(40);
    handler.mLog.clear();
    // Backspace takes away the value the entry opens with; then the text and Return.
    std::vector<uint32_t> keysyms{0xff08};
    for (const char* ch = c.typed; *ch; ++ch)
      keysyms.push_back(static_cast<unsigned char>(*ch));
    keysyms.push_back(0xff0d);
    for (uint32_t keysym : keysyms)
    {
      const uint8_t code = mDisplay.Keycode(keysym);
      ASSERT_NE(code, 0) << "no key types " << keysym;
      mDisplay.Key(code, true);
      mDisplay.Key(code, false);
    }
    mLoop.Pump(40);
    EXPECT_NEAR(mInstance->HostValue(kTrim), normalized(c.db), 1e-9);
    const std::vector<std::string> heard =
        c.db != kTrimBefore ? std::vector<std::string>{"b8", "p8", "e8"} : std::vector<std::string>{};
    EXPECT_EQ(handler.mLog, heard);
  }
  EXPECT_EQ(mView.Detach(), kResultOk);
}

// Ardour's plug-in window is never narrower than its toolbar (438 pixels): at "UI Scale" 0.67
// the editor's 402-pixel image sits in a wider window, which shows the panel's colour beside it.
TEST_F(ModuleWindowFixture, AWindowWiderThanTheEditorShowsThePanelBesideIt)
{
  ASSERT_EQ(mInstance->SetState(qvtest::MakeState(qvtest::DefaultValuesAtUIScale(0.67), 0)), kResultOk);
  ASSERT_NO_FATAL_FAILURE(StartAndAttach());
  mLoop.Pump(60);
  const std::vector<xcb_window_t> children = mDisplay.Children(mHost.mParent);
  ASSERT_EQ(children.size(), 1u);
  constexpr int kImage = 402, kWidth = 438;
  mDisplay.Resize(children[0], kWidth, kImage);
  mLoop.Pump(60);

  EXPECT_EQ(mDisplay.PixelsBeyondNotOf(children[0], kWidth, kImage, kImage, kImage, editorlayout::kPanelRgb), 0)
      << "of " << (kWidth - kImage) * kImage << " pixels beside the image";
  EXPECT_EQ(mView.Detach(), kResultOk);
}

TEST_F(ModuleWindowFixture, TheEditorOpenedAndClosedAHundredTimes)
{
  ASSERT_EQ(mInstance->Start(44100.0, 512), kResultOk);
  for (int i = 0; i < 100; ++i)
  {
    ASSERT_TRUE(mView.Make(mInstance->Controller())) << i;
    ASSERT_EQ(mView.Attach(mHost.mParent), kResultOk) << i;
    mLoop.Pump(i % 10 == 0 ? 50 : 0);
    EXPECT_EQ(mView.Detach(), kResultOk);
    mView.Release();
    ASSERT_TRUE(mDisplay.Children(mHost.mParent).empty()) << i;
  }
  EXPECT_TRUE(mLoop.mFds.empty() && mLoop.mTimers.empty());
  EXPECT_EQ(mLoop.mChangesInCallbacks, 0);
}

} // namespace
