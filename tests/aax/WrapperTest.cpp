// The framework's AAX wrapper with a small plug-in of the test's own, made by the test's own
// iplug::MakePlug: the create procedures (a MakePlug that fails gives the host null), the order of
// initialisation, host changes on the host's parameter thread and their way to the editor through
// the timer, editor edits to the host's automation, the host bypass (the plug-in runs unheard), the
// block size and the private data.

#include "AAX_CEffectGUI_IPLUG.h"
#include "AaxDescription.h"
#include "FakeAaxHost.h"
#include "IGraphics.h"
#include "IPlugAPI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

// What the test's MakePlug does.
enum class MakeMode
{
  Make,
  Null,
  Throw
};
// MakePlug reads this. The fixture sets it back to Make before and after each test, so a test that
// picks Null or Throw leaves no effect on later tests.
std::atomic<MakeMode> gMakeMode{MakeMode::Make};

// Two parameters: "Switch" (two-state) and "Gain" (-6 to 6 dB).
class TestPlug final : public iplug::IPlugAAX
{
public:
  // One hook call, with the thread it ran on and its source. Tests use these to check which
  // thread, and which path, delivered each change.
  struct Event
  {
    std::string what; // "change 1", "ui 1", "reset"
    std::thread::id thread;
    iplug::EParamSource source = iplug::kUnknown;
  };

  // Two parameters, stereo in and stereo out.
  static iplug::Config MakeConfig()
  {
    iplug::Config config;
    config.nParams = 2;
    config.channelIOStr = "2-2";
    config.uniqueID = iplug::FourCharCode("Test");
    return config;
  }

  explicit TestPlug(const iplug::InstanceInfo& info) : IPlugAAX(info, MakeConfig())
  {
    GetParam(0)->InitEnum("Switch", 0, 2, "", 0, "", "off", "on");
    // A normalized value maps linearly onto -6 to 6. For example, 0.25 gives -6 + 0.25 × 12 = -3
    // dB and 0.75 gives 3 dB, as the tests below check.
    GetParam(1)->InitDouble("Gain", 0.0, -6.0, 6.0, 0.1, "dB");
  }

  void OnParamChange(int paramIdx) override { Record("change " + std::to_string(paramIdx)); }
  void OnParamChangeUI(int paramIdx, iplug::EParamSource source) override
  {
    Record("ui " + std::to_string(paramIdx), source);
  }
  // Records the rate and sets a latency of 3. The initialisation test sees that latency reported
  // once, and the bypass test sees the input delayed by 3 samples.
  void OnReset() override
  {
    Record("reset");
    resetRate = GetSampleRate();
    SetLatency(3);
  }
  // Counts blocks, counts host-bypassed blocks and tracks the longest block. It writes twice the
  // input, so a doubled output shows the plug-in was heard.
  void ProcessBlock(double** inputs, double** outputs, int nFrames) QV_NONBLOCKING override
  {
    blocks.fetch_add(1, std::memory_order_relaxed);
    if (IsHostBypassedBlock())
      unheardBlocks.fetch_add(1, std::memory_order_relaxed);
    int longest = longestBlock.load(std::memory_order_relaxed);
    if (nFrames > longest)
      longestBlock.store(nFrames, std::memory_order_relaxed);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < nFrames; ++i)
        outputs[c][i] = 2.0 * inputs[c][i];
  }

  // Swaps the list out under the lock. Each call returns only the events recorded since the
  // previous call and leaves the list empty.
  std::vector<Event> TakeEvents()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<Event> events;
    events.swap(mEvents);
    return events;
  }

  std::atomic<int> blocks{0};
  std::atomic<int> unheardBlocks{0};
  std::atomic<int> longestBlock{0};
  double resetRate = 0.0;

private:
  // Takes the lock because hooks run on the host's thread as well as the test's thread.
  void Record(std::string what, iplug::EParamSource source = iplug::kUnknown)
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mEvents.push_back({std::move(what), std::this_thread::get_id(), source});
  }

  std::mutex mMutex;
  std::vector<Event> mEvents;
};

std::vector<std::string> Whats(const std::vector<TestPlug::Event>& events)
{
  std::vector<std::string> whats;
  for (const auto& e : events)
    whats.push_back(e.what);
  return whats;
}

} // namespace

// Null mode returns nullptr and Throw mode throws std::bad_alloc. The create-procedure test
// expects the host to receive null in both cases.
iplug::Plugin* iplug::MakePlug(const iplug::InstanceInfo& info)
{
  switch (gMakeMode.load())
  {
  case MakeMode::Null: return nullptr;
  case MakeMode::Throw: throw std::bad_alloc();
  case MakeMode::Make: break;
  }
  return MakePlugUnderLock<TestPlug>(info);
}

namespace
{

class WrapperTest : public ::testing::Test
{
protected:
  void SetUp() override { gMakeMode = MakeMode::Make; }
  void TearDown() override { gMakeMode = MakeMode::Make; }
};

} // namespace

TEST_F(WrapperTest, CreateProcedureGivesTheInstanceOrNull)
{
  for (MakeMode mode : {MakeMode::Make, MakeMode::Null, MakeMode::Throw})
  {
    gMakeMode = mode;
    std::unique_ptr<AAX_CEffectParameters> effect(CreateAaxEffectParameters());
    if (mode == MakeMode::Make)
    {
      ASSERT_NE(effect, nullptr);
      auto* plug = dynamic_cast<TestPlug*>(effect.get());
      ASSERT_NE(plug, nullptr);
      // The host's pointer must be the plug-in's AAX_CIPlugParameters base, not just some object
      // of the right type.
      EXPECT_EQ(effect.get(), static_cast<iplug::AAX_CIPlugParameters*>(plug));
    }
    else
    {
      EXPECT_EQ(effect, nullptr);
    }
  }
}

TEST_F(WrapperTest, InitialisationRecomputesThenResetsAtTheHostsRate)
{
  aaxtest::Instance instance(88200.0);
  auto* plug = instance.As<TestPlug>();
  // Initialisation runs OnParamChange and then OnParamChangeUI for each parameter in index order,
  // and only after that a single reset at the host's rate.
  EXPECT_EQ(Whats(plug->TakeEvents()), (std::vector<std::string>{"change 0", "ui 0", "change 1", "ui 1", "reset"}));
  EXPECT_EQ(plug->resetRate, 88200.0);
  EXPECT_EQ(instance.controller.latencies, std::vector<std::int32_t>{3});
  EXPECT_EQ(plug->GetBlockSize(), 512);
}

TEST_F(WrapperTest, HostChangesRunOnTheParameterThreadAndReachTheEditorFromTheTimer)
{
  aaxtest::Instance instance;
  auto* plug = instance.As<TestPlug>();
  plug->TakeEvents();

  std::thread::id hostThread;
  std::thread host([&] {
    hostThread = std::this_thread::get_id();
    // Identifier "2" is parameter index 1, which is why each "2" arrives as "change 1". The AAX
    // identifiers here are the index plus one.
    EXPECT_EQ(instance.Set("2", 0.75), AAX_SUCCESS);
    EXPECT_EQ(instance.Set("2", 0.25), AAX_SUCCESS);
    EXPECT_EQ(instance.Set("1", 1.0), AAX_SUCCESS);
  });
  host.join();

  // The plug-in heard every change at once, on the host's thread; the editor nothing yet.
  auto events = plug->TakeEvents();
  ASSERT_EQ(Whats(events), (std::vector<std::string>{"change 1", "change 1", "change 0"}));
  for (const auto& e : events)
    EXPECT_EQ(e.thread, hostThread);
  // The last value, 0.25, is what remains: -6 + 0.25 × 12 = -3 dB.
  EXPECT_DOUBLE_EQ(plug->GetParam(1)->Value(), -3.0);

  // The timer on this thread passes each changed parameter once, with its latest value.
  plug->OnTimer();
  events = plug->TakeEvents();
  ASSERT_EQ(Whats(events), (std::vector<std::string>{"ui 0", "ui 1"}));
  for (const auto& e : events)
  {
    EXPECT_EQ(e.thread, std::this_thread::get_id());
    EXPECT_EQ(e.source, iplug::kDelegate);
  }
  // With nothing changed since the last tick, the timer delivers nothing.
  plug->OnTimer();
  EXPECT_TRUE(plug->TakeEvents().empty());

  // The host bypass is not a plug-in parameter: nothing reaches the plug-in's hooks.
  ASSERT_EQ(instance.Set("", 1.0), AAX_SUCCESS);
  plug->OnTimer();
  EXPECT_TRUE(plug->TakeEvents().empty());
  EXPECT_TRUE(plug->GetBypassed());
}

TEST_F(WrapperTest, EditorEditsGoToTheHostsParameterAndAutomation)
{
  aaxtest::Instance instance;
  aaxtest::FakeAutomation automation;
  auto* plug = instance.As<TestPlug>();

  // Without automation the host's parameter still follows.
  plug->SendParameterValueFromUI(1, 0.25);
  EXPECT_EQ(instance.Effect()->FindParameter("2")->GetNormalizedValue(), 0.25);

  // Once the fake controller has automation, the begin, send and end calls show up as touch, set
  // and release on identifier "2", in that order.
  instance.controller.automation = &automation;
  plug->BeginInformHostOfParamChangeFromUI(1);
  plug->SendParameterValueFromUI(1, 0.75);
  plug->EndInformHostOfParamChangeFromUI(1);
  EXPECT_EQ(automation.calls, (std::vector<std::string>{"touch 2", "set 2 0.75", "release 2"}));
  EXPECT_EQ(instance.Effect()->FindParameter("2")->GetNormalizedValue(), 0.75);
  // 0.75 gives -6 + 0.75 × 12 = 3 dB.
  EXPECT_DOUBLE_EQ(plug->GetParam(1)->Value(), 3.0);
}

TEST_F(WrapperTest, HostBypassPassesTheInputLateWhileThePlugInRunsUnheard)
{
  aaxtest::Instance instance;
  auto* plug = instance.As<TestPlug>();
  ASSERT_EQ(instance.Set("", 1.0), AAX_SUCCESS);
  std::vector<float> in = {1, 2, 3, 4, 5, 6, 7, 8}, outL(8), outR(8);
  float* inputs[2] = {in.data(), in.data()};
  float* outputs[2] = {outL.data(), outR.data()};
  instance.Render(inputs, outputs, 8);
  EXPECT_EQ(plug->blocks.load(), 1);
  EXPECT_EQ(plug->unheardBlocks.load(), 1);
  // The plug-in ran its block but went unheard. The output is the raw input moved 3 samples later
  // by the latency that OnReset set, so input 1 first appears at index 3.
  EXPECT_EQ(outL, (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5})) << "late by the latency of 3";

  ASSERT_EQ(instance.Set("", 0.0), AAX_SUCCESS);
  instance.Render(inputs, outputs, 8);
  EXPECT_EQ(plug->blocks.load(), 2);
  EXPECT_EQ(plug->unheardBlocks.load(), 1);
  // With the bypass off, the doubled output is heard with no delay. Both inputs point to the same
  // buffer, so outR equals outL.
  EXPECT_EQ(outR, (std::vector<float>{2, 4, 6, 8, 10, 12, 14, 16}));
}

TEST_F(WrapperTest, LongerBlocksGrowTheBlockSizeAndResetUpToThePreparedSize)
{
  aaxtest::Instance instance;
  auto* plug = instance.As<TestPlug>();
  plug->TakeEvents();
  // 9000 frames grow the block size only to 8192 and reset. A later 20000-frame block does not
  // reset and is split into pieces of at most 8192 frames.
  const struct
  {
    int frames;
    bool resets;
    int blockSize;
    int longestPiece;
  } steps[] = {{512, false, 512, 512},   {513, true, 513, 513},      {64, false, 513, 513},
               {9000, true, 8192, 8192}, {20000, false, 8192, 8192}, {8192, false, 8192, 8192}};
  std::vector<float> buffer(20000, 0.5f);
  // The same buffer serves as input and output, so rendering is done in place.
  float* channels[2] = {buffer.data(), buffer.data()};
  for (const auto& s : steps)
  {
    SCOPED_TRACE(s.frames);
    const int blocksBefore = plug->blocks.load();
    instance.Render(channels, channels, s.frames);
    EXPECT_EQ(Whats(plug->TakeEvents()), s.resets ? std::vector<std::string>{"reset"} : std::vector<std::string>{});
    EXPECT_EQ(plug->GetBlockSize(), s.blockSize);
    EXPECT_EQ(plug->longestBlock.load(), s.longestPiece);
    // Pieces are frames divided by the block size, rounded up. For example, 9000 gives (9000 +
    // 8191) / 8192 = 2, and 20000 gives 3.
    EXPECT_EQ(plug->blocks.load() - blocksBefore, (s.frames + s.blockSize - 1) / s.blockSize);
  }
}

TEST_F(WrapperTest, PrivateDataNamesTheInstanceOtherFieldsAreZeroed)
{
  aaxtest::Instance instance;
  iplug::AAX_SIPlugPrivateData data{nullptr};
  // Resetting the private-data field writes the instance pointer into mPlug.
  ASSERT_EQ(instance.Effect()->ResetFieldData(QV_AAX_FIELD(mPrivateData), &data, sizeof data), AAX_SUCCESS);
  EXPECT_EQ(data.mPlug, static_cast<iplug::AAX_CIPlugParameters*>(instance.As<TestPlug>()));

  unsigned char other[16];
  std::memset(other, 0xAB, sizeof other);
  // Any other field is filled with zeros, so every 0xAB byte is overwritten.
  ASSERT_EQ(instance.Effect()->ResetFieldData(QV_AAX_FIELD(mMeters), other, sizeof other), AAX_SUCCESS);
  for (unsigned char b : other)
    EXPECT_EQ(b, 0);
  // Too small for the private data: zeroed, not overrun.
  unsigned char tiny[2] = {1, 1};
  ASSERT_EQ(instance.Effect()->ResetFieldData(QV_AAX_FIELD(mPrivateData), tiny, sizeof tiny), AAX_SUCCESS);
  EXPECT_EQ(tiny[0] + tiny[1], 0);
  // A null pointer with a nonzero size is refused with AAX_ERROR_NULL_OBJECT rather than written
  // to.
  EXPECT_EQ(instance.Effect()->ResetFieldData(QV_AAX_FIELD(mPrivateData), nullptr, 8), AAX_ERROR_NULL_OBJECT);
}

TEST_F(WrapperTest, EditorObjectTiesToItsInstanceAndOpensAndClosesTheEditor)
{
  aaxtest::Instance instance;
  auto* plug = instance.As<TestPlug>();
  std::unique_ptr<AAX_CEffectGUI> gui(CreateAaxEffectGUI());
  auto* iplugGUI = dynamic_cast<iplug::AAX_CEffectGUI_IPLUG*>(gui.get());
  ASSERT_NE(iplugGUI, nullptr);
  // Before Initialize the editor object has no plug-in, so it cannot create a view.
  EXPECT_EQ(iplugGUI->GetPlug(), nullptr);
  EXPECT_EQ(gui->CreateViewContents(), AAX_ERROR_NULL_OBJECT) << "not tied to an instance";
  EXPECT_EQ(gui->Initialize(nullptr), AAX_ERROR_NULL_OBJECT);

  ASSERT_EQ(gui->Initialize(instance.Effect()), AAX_SUCCESS);
  EXPECT_EQ(iplugGUI->GetPlug(), plug);
  // Tied to the instance now, but creation still fails while mMakeGraphicsFunc is unset.
  EXPECT_EQ(gui->CreateViewContents(), AAX_ERROR_NULL_OBJECT) << "the plug-in makes no graphics";

  plug->mMakeGraphicsFunc = [plug] { return new iplug::igraphics::IGraphics(*plug, 100, 80); };
  ASSERT_EQ(gui->CreateViewContents(), AAX_SUCCESS);
  EXPECT_NE(plug->GetUI(), nullptr);
  // The view the editor object created is the plug-in's own UI, and deleting the view clears that
  // UI.
  EXPECT_EQ(plug->GetUI(), iplugGUI->GetGraphics());
  ASSERT_EQ(gui->DeleteViewContents(), AAX_SUCCESS);
  EXPECT_EQ(plug->GetUI(), nullptr);

  // Uninitialize closes an open view and unties the editor.
  ASSERT_EQ(gui->CreateViewContents(), AAX_SUCCESS);
  // Uninitialize closes the view still open here and unties the editor, so GetEffectParameters
  // returns null.
  ASSERT_EQ(gui->Uninitialize(), AAX_SUCCESS);
  EXPECT_EQ(plug->GetUI(), nullptr);
  EXPECT_EQ(gui->GetEffectParameters(), nullptr);
}
