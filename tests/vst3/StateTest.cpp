// The stored state through IComponent::getState/setState: the 92-byte layout, the reading rule
// for short, empty, over-long and garbage streams, failing streams, preset recall through the
// "Preset" parameter and the host's view after a restore.

#include "Vst3Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace qvtest;

namespace
{

class StateTest : public InstanceFixture
{
protected:
  std::array<double, kNumPluginParams> Values() { return StateValues(mInstance->GetState()); }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
using ValueSet = std::array<double, kNumPluginParams>;
// Values other than those of every preset, parameter by parameter: a recall has to change each.
const ValueSet kOtherThanEveryPreset = {1, 1, 2, 3, 4, 5, 0, 0, 5, 1, 1.5};

TEST_F(StateTest, NewInstanceSaves92Bytes)
{
  const std::vector<uint8_t> state = mInstance->GetState();
  ASSERT_EQ(state.size(), 92u);
  EXPECT_EQ(state, DefaultState());
  // A fresh instance that was never initialized has the same state.
  Instance bare(mFactory, false);
  EXPECT_EQ(bare.GetState(), DefaultState());
}

TEST_F(StateTest, GetStateAfterSetStateGivesTheSameBytes)
{
  const std::vector<uint8_t> stored = MakeState({1, 55.5, 20, 30, 40, 250, 0, 0, -2.5, 1, 1.25}, 1);
  ASSERT_EQ(mInstance->SetState(stored), kResultOk);
  EXPECT_EQ(mInstance->GetState(), stored);

  // A second instance restored from those bytes saves them again.
  Instance other(mFactory);
  ASSERT_EQ(other.SetState(mInstance->GetState()), kResultOk);
  EXPECT_EQ(other.GetState(), stored);
}

struct StreamCase
{
  const char* name;
  std::vector<uint8_t> bytes;
  bool succeeds;
  ValueSet expected;
  int32_t hostBypass;
};

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size)
{
  bytes.resize(size);
  return bytes;
}

std::vector<uint8_t> Appended(std::vector<uint8_t> bytes, size_t extra, uint8_t fill)
{
  bytes.insert(bytes.end(), extra, fill);
  return bytes;
}

std::vector<StreamCase> StreamCases()
{
  const ValueSet stored = {1, 10, 20, 30, 40, 250, 0, 0, -2.5, 1, 1.25};
  return {
      {"complete", MakeState(stored, 1), true, stored, 1},
      {"no host-bypass field", MakeState(stored), true, stored, 0},
      {"over-long", Appended(MakeState(stored, 1), 1000, 0xAB), true, stored, 1},
      // Short blocks: the parameter at which the data runs out becomes 0.0 (limited), later ones
      // keep their values; there is no host-bypass field to read.
      {"empty", {}, false, {0, 100, 100, 90, 0, 100, 1, 1, 0, 0, 1}, 0},
      {"40 bytes", Cut(MakeState(stored), 40), false, {1, 10, 20, 30, 40, 0, 1, 1, 0, 0, 1}, 0},
      {"one byte", {0x01}, false, kDefaultValues, 0},
      // Values are rounded (two-state) and limited; NaN gives the default, infinities the ends.
      {"rounded and limited",
       MakeState({0.6, 55.5, 500, -1, kInf, -kInf, 0.4, 7, 100, 0.5, 0}, 0),
       true,
       {1, 55.5, 100, 0, 100, 0, 0, 1, 6, 1, 0.67},
       0},
      {"NaN values", MakeState({kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}, 0), true,
       kDefaultValues, 0},
      {"garbage host bypass", MakeState(stored, 0x7F7F7F7F), true, stored, 1},
  };
}

TEST_F(StateTest, SetStateWithShortEmptyOverLongAndGarbageStreams)
{
  for (const StreamCase& c : StreamCases())
  {
    SCOPED_TRACE(c.name);
    Instance instance(mFactory);
    const tresult result = instance.SetState(c.bytes);
    EXPECT_EQ(result == kResultOk, c.succeeds);
    const std::vector<uint8_t> after = instance.GetState();
    ASSERT_EQ(after.size(), 92u) << "the state written is always complete";
    const ValueSet values = StateValues(after);
    for (int i = 0; i < kNumPluginParams; ++i)
      EXPECT_DOUBLE_EQ(values[static_cast<size_t>(i)], c.expected[static_cast<size_t>(i)]) << "parameter " << i;
    EXPECT_EQ(StateBypass(after), c.hostBypass);
  }
}

TEST_F(StateTest, RandomBytesNeverLeaveAnInvalidValue)
{
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255), size(0, 300);
  for (int round = 0; round < 200; ++round)
  {
    std::vector<uint8_t> bytes(static_cast<size_t>(size(rng)));
    for (auto& b : bytes)
      b = static_cast<uint8_t>(byte(rng));
    mInstance->SetState(bytes);
    const std::vector<uint8_t> after = mInstance->GetState();
    ASSERT_EQ(after.size(), 92u);
    for (double v : StateValues(after))
      ASSERT_TRUE(std::isfinite(v));
    const int32_t bypass = StateBypass(after);
    ASSERT_TRUE(bypass == 0 || bypass == 1);
    // What was applied can be applied again unchanged.
    Instance copy(mFactory);
    ASSERT_EQ(copy.SetState(after), kResultOk);
    ASSERT_EQ(copy.GetState(), after);
  }
}

TEST_F(StateTest, FailingStreams)
{
  EXPECT_EQ(mInstance->Component()->setState(nullptr), kInvalidArgument);
  EXPECT_EQ(mInstance->Component()->getState(nullptr), kInvalidArgument);

  // Every read fails: nothing arrives, the block runs out at once.
  ByteStream failing(MakeState({1, 10, 20, 30, 40, 250, 0, 0, -2.5, 1, 1.25}, 1));
  failing.mFailReads = true;
  EXPECT_NE(mInstance->Component()->setState(&failing), kResultOk);
  EXPECT_EQ(StateBypass(mInstance->GetState()), 0);

  // The block arrives but the stream cannot be positioned at the host-bypass field: the values
  // stay, the restore reports failure.
  ByteStream noSeek(MakeState({0, 10, 20, 30, 40, 250, 0, 0, -2.5, 1, 1.25}, 1));
  noSeek.mFailSeeks = true;
  EXPECT_NE(mInstance->Component()->setState(&noSeek), kResultOk);
  EXPECT_DOUBLE_EQ(Values()[5], 250.0);

  // A stream that never runs dry is read up to a limit, not forever.
  ByteStream endless;
  endless.mEndless = true;
  mInstance->Component()->setState(&endless);
  EXPECT_LT(endless.mReads, 20000);
  for (double v : Values())
    EXPECT_TRUE(std::isfinite(v));

  // A stream that refuses writes makes getState report failure.
  ByteStream readOnly;
  readOnly.mFailWrites = true;
  EXPECT_NE(mInstance->Component()->getState(&readOnly), kResultOk);
}

// IBStream may deliver fewer bytes than asked for in any read: the host-bypass flag that
// arrives one, two or three bytes at a time is still read whole.
TEST_F(StateTest, StreamsThatDeliverAFewBytesPerRead)
{
  const ValueSet stored = {1, 10, 20, 30, 40, 250, 0, 0, -2.5, 1, 1.25};
  for (int32 piece : {1, 2, 3})
    for (int bypass : {1, 0})
    {
      SCOPED_TRACE(::testing::Message() << piece << " bytes per read, host bypass " << bypass);
      Instance instance(mFactory);
      if (bypass == 0)
      {
        ASSERT_EQ(instance.SetState(MakeState(stored, 1)), kResultOk); // so that 0 has to be restored
      }
      ByteStream stream(MakeState(stored, bypass));
      stream.mMaxPerRead = piece;
      EXPECT_EQ(instance.Component()->setState(&stream), kResultOk);
      const std::vector<uint8_t> after = instance.GetState();
      EXPECT_EQ(StateValues(after), stored);
      EXPECT_EQ(StateBypass(after), bypass);
      EXPECT_DOUBLE_EQ(instance.HostValue(kHostBypassID), bypass);
    }
}

// A host may hand over a stream positioned after data of its own, and one that cannot tell its
// position: the state is read from where the stream stands, the host-bypass flag included,
// whatever lies before it or after it.
TEST_F(StateTest, StreamThatDoesNotStartAtZero)
{
  const ValueSet stored = {0, 10, 20, 30, 40, 250, 0, 0, -2.5, 1, 1.25};
  const struct
  {
    size_t start; // bytes of host data ahead of the state
    bool tellFails;
    uint8_t hostBytes; // what the host's data is made of
    int bypass;
    size_t trailing; // host data after the state
  } cases[] = {
      {100, false, 0x00, 1, 0}, {100, false, 0xFF, 0, 0}, {100, false, 0x00, 1, 50}, {100, false, 0x01, 0, 7},
      {20, true, 0x01, 1, 0},   {100, true, 0x01, 0, 0},  {100, true, 0x00, 1, 50},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(::testing::Message() << "start " << c.start << (c.tellFails ? ", tell fails" : "") << ", host bytes "
                                      << int(c.hostBytes) << ", host bypass " << c.bypass);
    Instance instance(mFactory);
    std::vector<uint8_t> bytes(c.start, c.hostBytes);
    const std::vector<uint8_t> state = MakeState(stored, c.bypass);
    bytes.insert(bytes.end(), state.begin(), state.end());
    bytes.insert(bytes.end(), c.trailing, 0xAB);
    ByteStream stream(bytes);
    stream.mPos = static_cast<int64>(c.start);
    stream.mFailTells = c.tellFails;
    EXPECT_EQ(instance.Component()->setState(&stream), kResultOk);
    EXPECT_EQ(instance.GetState(), state);
    EXPECT_DOUBLE_EQ(instance.HostValue(kHostBypassID), c.bypass);
  }
}

TEST_F(StateTest, ReadingStopsAtAnErrorExceptForWaveLab)
{
  // A stream that hands out 40 bytes at a time and calls every such read an error.
  const std::vector<uint8_t> stored = MakeState({1, 10, 20, 30, 40, 250, 0, 0, -2.5, 1, 1.25}, 0);
  auto erring = [](ByteStream& s) {
    s.mMaxPerRead = 40;
    s.mErrorWithData = true;
  };

  // Any other host: the reading ends after the first piece, so only 40 bytes apply.
  ByteStream first(stored);
  erring(first);
  EXPECT_NE(mInstance->Component()->setState(&first), kResultOk);
  EXPECT_EQ(StateValues(mInstance->GetState()), (ValueSet{1, 10, 20, 30, 40, 0, 1, 1, 0, 0, 1}));

  // WaveLab: reading goes on while bytes arrive, and the whole block applies.
  Instance wavelab(mFactory, true, "WaveLab Pro 11");
  ByteStream second(stored);
  erring(second);
  wavelab.Component()->setState(&second);
  EXPECT_EQ(StateValues(wavelab.GetState()), (ValueSet{1, 10, 20, 30, 40, 250, 0, 0, -2.5, 1, 1.25}));
}

TEST_F(StateTest, RestoreRefreshesTheHostsView)
{
  ASSERT_EQ(mInstance->SetState(MakeState({1, 10, 20, 30, 40, 200, 0, 0, 3, 1, 1.5}, 1)), kResultOk);
  EXPECT_DOUBLE_EQ(mInstance->HostValue(0), 1.0);
  EXPECT_DOUBLE_EQ(mInstance->HostValue(1), 0.1);
  EXPECT_NEAR(mInstance->HostValue(5), 2.0 / 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(mInstance->HostValue(6), 0.0);
  EXPECT_DOUBLE_EQ(mInstance->HostValue(8), 0.75);
  EXPECT_DOUBLE_EQ(mInstance->HostValue(10), 1.0);
  EXPECT_DOUBLE_EQ(mInstance->HostValue(kHostBypassID), 1.0);
}

TEST_F(StateTest, ControllerStateCallsReadAndWriteNothing)
{
  IEditController* ctrl = mInstance->Controller();
  ByteStream out;
  EXPECT_EQ(ctrl->getState(&out), kResultOk);
  EXPECT_TRUE(out.mBytes.empty());

  ByteStream in(MakeState({1, 10, 20, 30, 40, 250, 0, 0, -2.5, 1, 1.25}, 1));
  EXPECT_EQ(ctrl->setState(&in), kResultOk);
  EXPECT_EQ(in.mPos, 0);
  EXPECT_EQ(ctrl->setComponentState(&in), kResultOk);
  EXPECT_EQ(in.mPos, 0);
  EXPECT_EQ(mInstance->GetState(), DefaultState());
}

// A value of the "Preset" parameter and the factory preset it recalls.
struct PresetCase
{
  double normalized;
  int preset; // in kFactoryPresets

  const char* Name() const { return kFactoryPresets[preset].name; }
  const ValueSet& Values() const { return kFactoryPresets[preset].values; }
};

const PresetCase kPresetCases[] = {
    {0.0, 0},       // Basic
    {0.5, 4},       // Yikes!
    {1.0, 7},       // WidenHighs
    {1.0 / 7.0, 1}, // MixFixer
    {0.7, 5},       // VinylBoost
    // Exactly halfway between two presets: the later one (halves away from zero, not to even).
    {0.5 / 7.0, 1}, // MixFixer
    {2.5 / 7.0, 3}, // 200%Wider
    {6.5 / 7.0, 7}, // WidenHighs
};

TEST_F(StateTest, PresetParameterRecallsThePreset)
{
  for (const PresetCase& c : kPresetCases)
  {
    SCOPED_TRACE(c.Name());
    ComponentHandler handler; // outlives the instance, which holds it
    Instance instance(mFactory);
    ASSERT_EQ(instance.Controller()->setComponentHandler(&handler), kResultTrue);
    // Something other than the preset first, so that every value has to change.
    ASSERT_EQ(instance.SetState(MakeState(kOtherThanEveryPreset, 0)), kResultOk);
    ASSERT_EQ(instance.Controller()->setParamNormalized(kPresetID, c.normalized), kResultOk);
    EXPECT_EQ(StateValues(instance.GetState()), c.Values());
    // The host's view shows the preset's values, and the host is told to read them again.
    for (int i = 0; i < kNumPluginParams; ++i)
      EXPECT_DOUBLE_EQ(
          instance.HostValue(static_cast<ParamID>(i)),
          instance.Controller()->plainParamToNormalized(static_cast<ParamID>(i), c.Values()[static_cast<size_t>(i)]))
          << "parameter " << i;
    EXPECT_DOUBLE_EQ(instance.HostValue(kPresetID), c.normalized);
    EXPECT_EQ(handler.mValueRestarts.load(), 1);
    EXPECT_EQ(handler.mLatencyRestarts.load() + handler.mOtherRestarts.load(), 0);
  }
}

// Ardour's restartComponent waits for the lock that its setParamNormalized holds: a recall
// must reach it as edits, one whole gesture per value that changed, and never as a restart.
class EditLog : public ComponentHandler
{
public:
  struct Edit
  {
    char kind; // 'b' begin, 'p' perform, 'e' end
    ParamID id;
    ParamValue value;
    bool operator==(const Edit&) const = default;
    friend void PrintTo(const Edit& e, std::ostream* os) { *os << e.kind << ' ' << e.id << ' ' << e.value; }
  };
  tresult PLUGIN_API beginEdit(ParamID id) override { return Log('b', id, 0.0); }
  tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override { return Log('p', id, v); }
  tresult PLUGIN_API endEdit(ParamID id) override { return Log('e', id, 0.0); }
  std::vector<Edit> mLog;

private:
  tresult Log(char kind, ParamID id, ParamValue v)
  {
    mLog.push_back({kind, id, v});
    return kResultOk;
  }
};

TEST_F(StateTest, PresetChosenInArdourIsAnnouncedByEdits)
{
  for (const PresetCase& c : kPresetCases)
    for (const bool fromDefaults : {false, true})
    {
      SCOPED_TRACE(::testing::Message() << c.Name() << (fromDefaults ? " from the defaults" : " from other values"));
      EditLog handler; // outlives the instance, which holds it
      Instance instance(mFactory, true, "Ardour");
      ASSERT_EQ(instance.Controller()->setComponentHandler(&handler), kResultTrue);
      const ValueSet start = fromDefaults ? kDefaultValues : kOtherThanEveryPreset;
      ASSERT_EQ(instance.SetState(MakeState(start, 0)), kResultOk);
      handler.mLog.clear();

      ASSERT_EQ(instance.Controller()->setParamNormalized(kPresetID, c.normalized), kResultOk);
      EXPECT_EQ(StateValues(instance.GetState()), c.Values());
      std::vector<EditLog::Edit> expected;
      for (int i = 0; i < kNumPluginParams; ++i)
      {
        if (start[static_cast<size_t>(i)] == c.Values()[static_cast<size_t>(i)])
          continue;
        const auto id = static_cast<ParamID>(i);
        const ParamValue v = instance.Controller()->plainParamToNormalized(id, c.Values()[static_cast<size_t>(i)]);
        expected.insert(expected.end(), {{'b', id, 0.0}, {'p', id, v}, {'e', id, 0.0}});
        EXPECT_DOUBLE_EQ(instance.HostValue(id), v) << "parameter " << i;
      }
      EXPECT_EQ(handler.mLog, expected);
      EXPECT_EQ(handler.mValueRestarts.load() + handler.mLatencyRestarts.load() + handler.mOtherRestarts.load(), 0);
    }
}

// Ardour hands a control's value to the audio side at once and to the controller only later, so
// at a recall the controller's view may still hold the values from before: what Ardour shows is
// then what played, and after the recall's edits it must show the preset.
TEST_F(StateTest, PresetChosenInArdourAfterChangesOnTheAudioSideIsShown)
{
  const ValueSet& played = kOtherThanEveryPreset;
  for (const PresetCase& c : kPresetCases)
  {
    SCOPED_TRACE(c.Name());
    EditLog handler; // outlives the instance, which holds it
    Instance instance(mFactory, true, "Ardour");
    ASSERT_EQ(instance.Controller()->setComponentHandler(&handler), kResultTrue);
    ASSERT_EQ(instance.Start(48000.0, 64), kResultOk);
    auto normalized = [&](int i, const ValueSet& values) {
      return instance.Controller()->plainParamToNormalized(static_cast<ParamID>(i), values[static_cast<size_t>(i)]);
    };
    // What Ardour shows: first what it set, on the audio side only.
    std::array<ParamValue, kNumPluginParams> shown{};
    Block<float> block(64);
    ParameterChanges changes;
    for (int i = 0; i < kNumPluginParams; ++i)
    {
      shown[static_cast<size_t>(i)] = normalized(i, played);
      changes.Add(static_cast<ParamID>(i), shown[static_cast<size_t>(i)]);
    }
    ASSERT_EQ(instance.Processor()->process(block.Data(64, &changes)), kResultOk);
    ASSERT_EQ(StateValues(instance.GetState()), played);
    handler.mLog.clear();

    ASSERT_EQ(instance.Controller()->setParamNormalized(kPresetID, c.normalized), kResultOk);
    EXPECT_EQ(StateValues(instance.GetState()), c.Values());
    // Then what the recall's gestures told it.
    const auto& edits = handler.mLog;
    ASSERT_EQ(edits.size() % 3, 0u);
    for (size_t k = 0; k < edits.size(); k += 3)
    {
      const ParamID id = edits[k].id;
      ASSERT_LT(id, static_cast<ParamID>(kNumPluginParams));
      EXPECT_EQ(edits[k], (EditLog::Edit{'b', id, 0.0}));
      EXPECT_EQ(edits[k + 1].kind, 'p');
      EXPECT_EQ(edits[k + 1].id, id);
      EXPECT_EQ(edits[k + 2], (EditLog::Edit{'e', id, 0.0}));
      shown[id] = edits[k + 1].value;
    }
    for (int i = 0; i < kNumPluginParams; ++i)
      EXPECT_DOUBLE_EQ(shown[static_cast<size_t>(i)], normalized(i, c.Values())) << "parameter " << i;
    EXPECT_EQ(handler.mValueRestarts.load(), 0);
  }
}

TEST_F(StateTest, PresetChangeInsideABlockDoesNothing)
{
  ASSERT_EQ(mInstance->Start(44100.0, 256), kResultOk);
  Block<float> block(256);
  ParameterChanges changes;
  changes.Add(kPresetID, 0.5, 10);
  ASSERT_EQ(mInstance->Processor()->process(block.Data(256, &changes)), kResultOk);
  EXPECT_EQ(mInstance->GetState(), DefaultState());
}

TEST_F(StateTest, HostParameterChangesReachTheState)
{
  ASSERT_EQ(mInstance->Start(44100.0, 256), kResultOk);
  Block<float> block(256);
  ParameterChanges changes;
  // Several points: the last one counts.
  changes.Add(5, 0.1, 0);
  changes.Add(5, 0.5, 100);
  changes.Add(8, 1.0, 3);
  changes.Add(kHostBypassID, 1.0, 0);
  changes.Add(0x7777, 0.5, 0); // unknown: ignored
  ASSERT_EQ(mInstance->Processor()->process(block.Data(256, &changes)), kResultOk);
  const std::vector<uint8_t> state = mInstance->GetState();
  EXPECT_DOUBLE_EQ(StateValues(state)[5], 150.0);
  EXPECT_DOUBLE_EQ(StateValues(state)[8], 6.0);
  EXPECT_EQ(StateBypass(state), 1);
}

} // namespace
