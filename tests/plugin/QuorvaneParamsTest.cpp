// Parameters, factory presets, stored state, parameter mapping and the width curve of the plug-in,
// without any host.

#include "PluginTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>

using namespace plugintest;

namespace
{

// Expected band factors after initialisation, ordered 20 Hz first, the reverse of the width
// parameter indices. Each is the band percentage over 100 times a master of 100 over 100, so the
// 200 Hz default of 90 gives 0.9.
constexpr float kBandDefaults[4] = {0.0f, 0.9f, 1.0f, 1.0f}; // 20 Hz, 200 Hz, 2 kHz, 20 kHz

// Checks every point the plug-in reports against the double-precision reference within 2e-6. The
// reference must hold at least kNumCurvePoints values; ReferenceCurve gives 301.
void ExpectCurveNear(const Quorvane& plug, const std::vector<double>& reference, const char* what)
{
  for (int i = 0; i < Quorvane::kNumCurvePoints; ++i)
  {
    const double ref = reference[static_cast<std::size_t>(i)];
    const double got = plug.GetWidthCurvePoint(i);
    if (std::fabs(ref - 0.02) < 1e-5) // the limit may fall either way this close to 0.02
      continue;
    EXPECT_NEAR(got, ref, 2e-6) << what << ", point " << i;
  }
}

// Copies all 301 points, so that two curves can be compared bit for bit with == after a save, a
// restore or a recomputation.
std::array<float, 301> CurveOf(const Quorvane& plug)
{
  std::array<float, 301> c{};
  for (int i = 0; i < 301; ++i)
    c[static_cast<std::size_t>(i)] = plug.GetWidthCurvePoint(i);
  return c;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// A new instance

struct ParamExpectation
{
  int index;
  const char* name;
  double defaultValue;
  // Where the default sits in the parameter's range. Master Width 100 in 0 to 300 gives 1/3, and
  // UI Scale 1 in 0.67 to 1.5 gives 0.33 / 0.83, about 0.398.
  double normalizedDefault;
  const char* label;
  bool canAutomate;
  // 1 for the two-state switches and 0 for the continuous values, as the table below lists them.
  int stepCount;
  // Text the parameter shows at its default. Switches show a state name such as "Process", not a
  // number.
  const char* defaultText;
};

// Kept in parameter-index order 0 to 10. The defaultValue column therefore matches kDefaultBlock,
// the stored block, value for value.
const ParamExpectation kParamExpectations[] = {
    {kParamBypass, "Bypass", 0, 0, "", true, 1, "Process"},
    {kParamWidth20k, "20k Width", 100, 1, "", true, 0, "100"},
    {kParamWidth2k, "2k Width", 100, 1, "", true, 0, "100"},
    {kParamWidth200Hz, "200Hz Width", 90, 0.9, "", true, 0, "90"},
    {kParamWidth20Hz, "20Hz Width", 0, 0, "", true, 0, "0"},
    {kParamMasterWidth, "Master Width", 100, 1.0 / 3.0, "%", true, 0, "100"},
    {kParamWidthGains, "Width Gains", 1, 1, "", true, 1, "Width Adjust"},
    {kParamWidthLimiter, "Width Limiter", 1, 1, "", true, 1, "Mono Safe"},
    {kParamOutputTrim, "Output Trim", 0, 0.5, "dB", true, 0, "0.0"},
    {kParamMonoMix, "Mono Mix", 0, 0, "", true, 1, "Stereo"},
    {kParamUIScale, "UI Scale", 1, (1.0 - 0.67) / (1.5 - 0.67), "", false, 0, "1.00"},
};

TEST(NewInstance, EveryParameterAtItsDefault)
{
  auto plug = MakeInitialised();
  // Checked first, so that a missing parameter fails here rather than through a null GetParam
  // below.
  ASSERT_EQ(plug->NParams(), kNumParams);
  for (const auto& e : kParamExpectations)
  {
    const iplug::IParam* p = plug->GetParam(e.index);
    // Tags every failure in the loop with the parameter's name.
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(p->GetName(), e.name);
    EXPECT_EQ(p->Value(), e.defaultValue);
    EXPECT_EQ(p->GetDefault(), e.defaultValue);
    EXPECT_NEAR(p->GetNormalized(), e.normalizedDefault, 1e-12);
    EXPECT_STREQ(p->GetLabel(), e.label);
    EXPECT_EQ(p->GetCanAutomate(), e.canAutomate);
    EXPECT_EQ(p->GetStepCount(), e.stepCount);
    EXPECT_EQ(p->GetDisplayString(), e.defaultText);
    EXPECT_STREQ(p->GetGroup(), "");
  }
}

TEST(NewInstance, IdentityAndConfiguration)
{
  auto plug = MakeInitialised();
  EXPECT_STREQ(plug->GetPluginName(), "Quorvane");
  EXPECT_STREQ(plug->GetMfrName(), "Varnhollow");
  EXPECT_EQ(plug->GetUniqueID(), 0x5152564E); // 'QRVN'
  EXPECT_EQ(plug->GetMfrID(), 0x5661726E);    // 'Varn'
  EXPECT_EQ(plug->GetPluginVersion(false), 0x00010000);
  EXPECT_EQ(plug->GetPluginVersionStr(), "1.0.0");
  EXPECT_EQ(plug->NInChannels(), 2);
  EXPECT_EQ(plug->NOutChannels(), 2);
  EXPECT_EQ(plug->GetLatency(), 0);
  // Chunk support is reported off, yet SerializeState still writes the 88-byte block, as the
  // stored-state test shows.
  EXPECT_FALSE(plug->DoesStateChunks());
  EXPECT_TRUE(plug->PlugHasUI());
  const iplug::Config& c = plug->GetConfig();
  EXPECT_EQ(c.plugWidth, 600);
  EXPECT_EQ(c.plugHeight, 600);
  EXPECT_EQ(c.plugMinWidth, 300);
  EXPECT_EQ(c.plugMaxHeight, 1200);
  EXPECT_FALSE(c.plugHostResize);
  EXPECT_STREQ(plug->GetBundleID(), "com.Varnhollow.vst3.Quorvane");
  EXPECT_FALSE(plug->GetCorrMeterReady());
  EXPECT_FALSE(plug->GetWidthMeterReady());
  EXPECT_FALSE(plug->GetEditorBuilt());
}

TEST(NewInstance, DerivedValuesAfterFullRecomputation)
{
  // Trim gain 1 comes from 0 dB, and the master factor 1 from 100 %. The band factors follow
  // kBandDefaults.
  auto plug = MakeInitialised();
  EXPECT_EQ(plug->GetTrimGain(), 1.0f);
  EXPECT_EQ(plug->GetMasterFactor(), 1.0f);
  for (int band = 0; band < 4; ++band)
    EXPECT_EQ(plug->GetBandFactor(band), kBandDefaults[band]) << "band " << band;
  EXPECT_TRUE(plug->GetWidthGains());
  EXPECT_TRUE(plug->GetMonoSafe());
  EXPECT_FALSE(plug->GetBypass());
  EXPECT_FALSE(plug->GetMonoMix());
  EXPECT_EQ(plug->GetUIScale(), 1.0f);
}

// The recomputation reads the master factor (for indices 1 to 4) and the band factors (in the
// curve) before they are written by indices 5 and 6; they must already hold those values.
TEST(NewInstance, DerivedMembersHoldTheirValuesBeforeTheFirstRecomputation)
{
  // Built without HostInitialize, so the getters show the values the members start with. The first
  // recomputation must then leave the curve unchanged, compared exactly through CurveOf.
  std::unique_ptr<Quorvane> fresh(static_cast<Quorvane*>(iplug::MakePlug(iplug::InstanceInfo{})));
  const auto before = CurveOf(*fresh);
  EXPECT_EQ(fresh->GetMasterFactor(), 1.0f);
  EXPECT_EQ(fresh->GetTrimGain(), 1.0f);
  for (int band = 0; band < 4; ++band)
    EXPECT_EQ(fresh->GetBandFactor(band), kBandDefaults[band]);
  fresh->HostInitialize();
  EXPECT_EQ(CurveOf(*fresh), before);
}

TEST(NewInstance, StoredStateIsTheEightyEightByteBlock)
{
  auto plug = MakeInitialised();
  iplug::IByteChunk chunk;
  ASSERT_TRUE(plug->SerializeState(chunk));
  // Eleven parameters at 8 bytes each: 11 × 8 = 88.
  ASSERT_EQ(chunk.Size(), 88);
  EXPECT_EQ(DecodeBlock(chunk), kDefaultBlock);
  // Little-endian doubles: 100.0 is 0x4059000000000000, so byte 15 is 0x40 and byte 14 is 0x59.
  EXPECT_EQ(chunk.GetData()[8 + 7], 0x40);
  EXPECT_EQ(chunk.GetData()[8 + 6], 0x59);
  // Byte 8 is the lowest byte of the value at index 1, and 100.0 has zero low bytes.
  EXPECT_EQ(chunk.GetData()[8 + 0], 0x00);
}

TEST(NewInstance, TheEightFactoryPresets)
{
  auto plug = MakeInitialised();
  ASSERT_EQ(plug->NPresets(), kNumPresets);
  const struct
  {
    const char* name;
    std::vector<double> values;
  } expected[] = {
      {"Basic", {0, 100, 100, 90, 0, 100, 1, 1, 0, 0, 1}},
      {"MixFixer", {0, 100, 100, 100, 100, 100, 0, 1, 0, 0, 1}},
      {"150%Wider", {0, 100, 100, 100, 100, 150, 1, 1, 0, 0, 1}},
      {"200%Wider", {0, 100, 100, 100, 100, 200, 1, 1, 0, 0, 1}},
      {"Yikes!", {0, 100, 100, 100, 100, 300, 1, 1, 0, 0, 1}},
      {"VinylBoost", {0, 80, 100, 70, 0, 150, 1, 1, 0, 0, 1}},
      {"WideNSolid", {0, 100, 100, 90, 0, 200, 1, 1, 0, 0, 1}},
      {"WidenHighs", {0, 100, 50, 50, 50, 200, 1, 1, 0, 0, 1}},
  };
  for (int i = 0; i < kNumPresets; ++i)
  {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(plug->GetPresetName(i), expected[i].name);
    EXPECT_TRUE(plug->PresetIsInitialized(i));
    // Each preset holds the same 11-value block as the stored state, in parameter order.
    EXPECT_EQ(DecodeBlock(*plug->GetPresetChunk(i)), expected[i].values);
  }
}

// ---------------------------------------------------------------------------------------------
// Applying parameter blocks

struct BlockCase
{
  const char* what;
  int index;
  // Value written into an otherwise default block at index.
  double stored;
  // Value the parameter must hold after the restore.
  double expected;
};

class ApplyBlock : public ::testing::TestWithParam<BlockCase>
{
};

// The restore must round two-state values, limit values to their range, replace NaN with the
// default and send an infinity to the bound it points at.
TEST_P(ApplyBlock, ValueIsRoundedAndLimitedOnRestore)
{
  const BlockCase& c = GetParam();
  auto plug = MakeInitialised();
  auto values = kDefaultBlock;
  values[static_cast<std::size_t>(c.index)] = c.stored;
  // 88 is where the read ends when it starts at position 0 and takes the full block.
  EXPECT_EQ(plug->UnserializeState(EncodeBlock(values), 0), 88);
  EXPECT_EQ(plug->GetParam(c.index)->Value(), c.expected);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Names come from the case index, because gtest accepts only letters, digits and underscores in a
// parameter name, and the descriptions contain spaces.
INSTANTIATE_TEST_SUITE_P(Cases, ApplyBlock,
                         ::testing::Values(BlockCase{"two-state 0.6", kParamBypass, 0.6, 1},
                                           BlockCase{"two-state 0.4", kParamBypass, 0.4, 0},
                                           BlockCase{"two-state half rounds away from zero", kParamMonoMix, 0.5, 1},
                                           BlockCase{"two-state out of range", kParamWidthGains, 7, 1},
                                           BlockCase{"master 500", kParamMasterWidth, 500, 300},
                                           BlockCase{"width 55.5 is not stepped", kParamWidth20k, 55.5, 55.5},
                                           BlockCase{"trim below range", kParamOutputTrim, -40, -6},
                                           BlockCase{"scale below range", kParamUIScale, 0.1, 0.67},
                                           BlockCase{"NaN gives the default", kParamMasterWidth, kNaN, 100},
                                           BlockCase{"NaN two-state gives the default", kParamWidthLimiter, kNaN, 1},
                                           BlockCase{"+inf gives the maximum", kParamMasterWidth, kInf, 300},
                                           BlockCase{"-inf gives the minimum", kParamOutputTrim, -kInf, -6}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ApplyBlockLength, FortyBytesSetsFiveValuesZeroesTheSixthAndKeepsTheRest)
{
  // Trim 3.0 goes in through Set, which bypasses the handler, so the trim gain stays 1 until
  // something runs the handler.
  auto plug = MakeInitialised();
  // Parameters 6 to 10 away from their defaults, so that "keeps" shows.
  SetValue(*plug, kParamWidthGains, 0);
  SetValue(*plug, kParamWidthLimiter, 0);
  SetValue(*plug, kParamMonoMix, 1);
  SetValue(*plug, kParamUIScale, 1.25);
  // Stored value of "Output Trim" changed without its handler: the restore's pass must run it.
  plug->GetParam(kParamOutputTrim)->Set(3.0);
  ASSERT_EQ(plug->GetTrimGain(), 1.0f);

  // Five doubles make 40 bytes, so only indices 0 to 4 are present.
  const auto chunk = EncodeBlock({1, 80, 70, 60, 50});
  ASSERT_EQ(chunk.Size(), 40);
  // A block shorter than 88 bytes returns -1, yet the values it holds are still applied.
  EXPECT_EQ(plug->UnserializeState(chunk, 0), -1);

  // Index 5, Master Width, becomes 0. Indices 6 to 10 keep what was set above, trim included.
  const double expected[kNumParams] = {1, 80, 70, 60, 50, 0, 0, 0, 3.0, 1, 1.25};
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(plug->GetParam(i)->Value(), expected[i]) << "parameter " << i;
  // 10^(3/20) is about 1.4125. This shows that the restore runs the handler even for an index the
  // block did not carry.
  EXPECT_FLOAT_EQ(plug->GetTrimGain(), std::pow(10.0f, 3.0f / 20.0f)); // handler ran for index 8
  EXPECT_TRUE(plug->GetBypass());
}

TEST(ApplyBlockLength, EmptyBlockSetsProcessAndNothingElse)
{
  auto plug = MakeInitialised();
  SetValue(*plug, kParamBypass, 1);
  SetValue(*plug, kParamMasterWidth, 250);
  // An empty chunk also returns -1. It puts Bypass back to 0 and leaves Master Width at 250.
  EXPECT_EQ(plug->UnserializeState(iplug::IByteChunk(), 0), -1);
  EXPECT_EQ(plug->GetParam(kParamBypass)->Value(), 0.0);
  EXPECT_FALSE(plug->GetBypass());
  EXPECT_EQ(plug->GetParam(kParamMasterWidth)->Value(), 250.0);
}

TEST(ApplyBlockLength, LongerBlockReadsEightyEightBytes)
{
  auto plug = MakeInitialised();
  auto values = kDefaultBlock;
  values[kParamMasterWidth] = 200;
  // Values past the 88th byte are ignored, even a NaN. Re-saving writes 88 bytes again.
  values.push_back(123.0); // trailing data is not read
  values.push_back(kNaN);
  EXPECT_EQ(plug->UnserializeState(EncodeBlock(values), 0), 88);
  EXPECT_EQ(plug->GetParam(kParamMasterWidth)->Value(), 200.0);
  iplug::IByteChunk saved;
  plug->SerializeState(saved);
  EXPECT_EQ(saved.Size(), 88);
}

TEST(ApplyBlockLength, NoAdjustEndsWithAFlatCurveWhateverTheWidths)
{
  auto plug = MakeInitialised();
  // Index 6, Width Gains, is 0. The curve must then be flat at 1, even with a master of 300 and
  // uneven widths.
  EXPECT_EQ(plug->UnserializeState(EncodeBlock({0, 10, 20, 30, 40, 300, 0, 1, 0, 0, 1}), 0), 88);
  EXPECT_FALSE(plug->GetWidthGains());
  for (int i = 0; i < 301; ++i)
    ASSERT_EQ(plug->GetWidthCurvePoint(i), 1.0f) << i;
}

TEST(ApplyBlockLength, SaveRestoreRoundTrip)
{
  auto a = MakeInitialised();
  // Every value lies inside its range and off any rounding (trim -2.5, scale 1.31), so the restore
  // keeps each one. The re-saved bytes can then equal the first save exactly.
  const std::vector<double> values = {1, 12, 34, 56, 78, 213, 1, 0, -2.5, 1, 1.31};
  a->UnserializeState(EncodeBlock(values), 0);
  iplug::IByteChunk saved;
  a->SerializeState(saved);
  auto b = MakeInitialised();
  EXPECT_EQ(b->UnserializeState(saved, 0), 88);
  iplug::IByteChunk again;
  b->SerializeState(again);
  EXPECT_EQ(again, saved);
  EXPECT_EQ(DecodeBlock(again), values);
  // Both instances must derive bit-identical curves from the same stored block.
  EXPECT_EQ(CurveOf(*a), CurveOf(*b));
}

TEST(Presets, RecallSetsTheFourUnnamedParametersToTheirDefaults)
{
  for (int slot = 0; slot < kNumPresets; ++slot)
  {
    auto plug = MakeInitialised();
    // Bypass, trim, mono mix and scale are moved away from their defaults, so the recall must
    // visibly put each one back.
    SetValue(*plug, kParamBypass, 1);
    SetValue(*plug, kParamOutputTrim, 4.5);
    SetValue(*plug, kParamMonoMix, 1);
    SetValue(*plug, kParamUIScale, 1.4);
    ASSERT_TRUE(plug->RestorePreset(slot));
    EXPECT_EQ(plug->GetCurrentPresetIdx(), slot);
    EXPECT_EQ(plug->GetParam(kParamBypass)->Value(), 0.0);
    EXPECT_EQ(plug->GetParam(kParamOutputTrim)->Value(), 0.0);
    EXPECT_EQ(plug->GetParam(kParamMonoMix)->Value(), 0.0);
    EXPECT_EQ(plug->GetParam(kParamUIScale)->Value(), 1.0);
    // A gain of 1 shows that the trim handler ran during the recall, not only the stored value.
    EXPECT_EQ(plug->GetTrimGain(), 1.0f);
  }
}

TEST(Presets, MixFixerFlattensTheCurveAndYikesWidensEverything)
{
  auto plug = MakeInitialised();
  // MixFixer stores Width Gains 0, giving a flat curve of 1. Yikes! has all bands at 100 with a
  // master of 300, so every factor is 3, the curve's upper limit.
  ASSERT_TRUE(plug->RestorePreset("MixFixer"));
  for (int i = 0; i < 301; ++i)
    ASSERT_EQ(plug->GetWidthCurvePoint(i), 1.0f);
  ASSERT_TRUE(plug->RestorePreset("Yikes!"));
  for (int i = 0; i < 301; ++i)
    ASSERT_EQ(plug->GetWidthCurvePoint(i), 3.0f);
}

TEST(Presets, MissingSlotsChangeNothing)
{
  auto plug = MakeInitialised();
  SetValue(*plug, kParamMasterWidth, 222);
  // Slot -1 and slot kNumPresets (one past the end) both fail and change nothing.
  EXPECT_FALSE(plug->RestorePreset(-1));
  EXPECT_FALSE(plug->RestorePreset(kNumPresets));
  EXPECT_FALSE(plug->RestorePreset("No such preset"));
  // A null name fails like an unknown one.
  EXPECT_FALSE(plug->RestorePreset(static_cast<const char*>(nullptr)));
  EXPECT_EQ(plug->GetParam(kParamMasterWidth)->Value(), 222.0);
  // An unknown slot gives an empty name, not a null.
  EXPECT_STREQ(plug->GetPresetName(99), "");
}

// ---------------------------------------------------------------------------------------------
// Parameter mapping

TEST(Mapping, IndexOutOfRangeChangesNothing)
{
  auto plug = MakeInitialised();
  const auto curve = CurveOf(*plug);
  // 11 is kNumParams, the first index past the end. INT_MIN is tried to rule out any sign or wrap
  // arithmetic on the index.
  for (int idx : {-1, 11, 12, 1000, std::numeric_limits<int>::min()})
  {
    // Every entry point is tried in turn: the plain handler, the handler with a source, the host
    // setter and the UI path.
    plug->OnParamChange(idx);
    plug->OnParamChange(idx, iplug::kHost, -1);
    plug->HostSetParameter(idx, 0.3);
    plug->SendParameterValueFromUI(idx, 0.3);
  }
  EXPECT_EQ(CurveOf(*plug), curve);
  EXPECT_EQ(plug->GetTrimGain(), 1.0f);
  EXPECT_EQ(plug->GetMasterFactor(), 1.0f);
  EXPECT_EQ(plug->GetParam(11), nullptr);
  // Read-outs by an index outside their tables give 0.
  for (int bad : {-1, 4, 1000})
  {
    EXPECT_EQ(plug->GetBandFactor(bad), 0.0f);
    EXPECT_EQ(plug->GetBandPercentage(bad), 0.0f);
  }
  EXPECT_EQ(plug->GetWidthCurvePoint(301), 0.0f);
  EXPECT_EQ(plug->GetWidthMeterEntry(-1), 0.0f);
}

struct MappingCase
{
  const char* what;
  // Each pair is a parameter index and a plain value, set in order, so the order of the pairs is
  // itself being tested.
  std::vector<std::pair<int, double>> changes; // applied in order through the host path
  float master;
  // Expected band factors, not percentages.
  std::array<float, 4> bands; // 20 Hz, 200 Hz, 2 kHz, 20 kHz
  bool widthGains;
};

class Mapping : public ::testing::TestWithParam<MappingCase>
{
};

TEST_P(Mapping, FactorsAndCurve)
{
  const MappingCase& c = GetParam();
  auto plug = MakeInitialised();
  // Applied in list order through SetValue, so each handler sees the state the earlier changes
  // left.
  for (const auto& [idx, value] : c.changes)
    SetValue(*plug, idx, value);
  EXPECT_EQ(plug->GetMasterFactor(), c.master);
  for (int band = 0; band < 4; ++band)
    EXPECT_FLOAT_EQ(plug->GetBandFactor(band), c.bands[static_cast<std::size_t>(band)]) << "band " << band;
  EXPECT_EQ(plug->GetWidthGains(), c.widthGains);
  // The curve is checked against a reference built from the expected band factors, which ties the
  // curve to the factors.
  ExpectCurveNear(*plug, ReferenceCurve(c.bands[0], c.bands[1], c.bands[2], c.bands[3]), c.what);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Mapping,
    ::testing::Values(
        MappingCase{"defaults", {}, 1, {0, 0.9f, 1, 1}, true},
        MappingCase{"master 0", {{kParamMasterWidth, 0}}, 0, {0, 0, 0, 0}, true},
        MappingCase{"master 300, bands 100",
                    {{kParamWidth20Hz, 100}, {kParamWidth200Hz, 100}, {kParamMasterWidth, 300}},
                    3,
                    {3, 3, 3, 3},
                    true},
        MappingCase{"band after master", {{kParamMasterWidth, 200}, {kParamWidth2k, 25}}, 2, {0, 1.8f, 0.5f, 2}, true},
        MappingCase{"no adjust", {{kParamMasterWidth, 250}, {kParamWidthGains, 0}}, 1, {1, 1, 1, 1}, false},
        MappingCase{"no adjust and back",
                    {{kParamMasterWidth, 250}, {kParamWidthGains, 0}, {kParamWidthGains, 1}},
                    2.5f,
                    {0, 2.25f, 2.5f, 2.5f},
                    true},
        MappingCase{"no adjust, then 2k 50", {{kParamWidthGains, 0}, {kParamWidth2k, 50}}, 1, {1, 1, 0.5f, 1}, false},
        MappingCase{"no adjust, then master 200",
                    {{kParamWidthGains, 0}, {kParamMasterWidth, 200}},
                    2,
                    {0, 1.8f, 2, 2},
                    false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Mapping, NoAdjustGivesACurveOfExactlyOne)
{
  auto plug = MakeInitialised();
  SetValue(*plug, kParamWidth2k, 13);
  SetValue(*plug, kParamWidthGains, 0);
  for (int i = 0; i < 301; ++i)
    ASSERT_EQ(plug->GetWidthCurvePoint(i), 1.0f);
  // Band percentages are kept while Width Gains is off, so turning it back on can rebuild the
  // factors.
  EXPECT_EQ(plug->GetBandPercentage(2), 13.0f); // percentages untouched
}

// Each band factor is (percentage / 100) * (master / 100) in single precision, the divisions
// first: 5 % of a master of 20 % gives 0.0100000007, where multiplying by 0.01 or dividing the
// product by 100 gives 0.0099999998 or less.
TEST(Mapping, BandFactorDividesBeforeItMultiplies)
{
  auto plug = MakeInitialised();
  SetValue(*plug, kParamWidth20Hz, 5);
  SetValue(*plug, kParamMasterWidth, 20);
  EXPECT_EQ(plug->GetMasterFactor(), 20.0f / 100.0f);
  EXPECT_EQ(plug->GetBandFactor(0), (5.0f / 100.0f) * (20.0f / 100.0f));
  // Only the divide-first order gives a result above 0.01f.
  EXPECT_GT(plug->GetBandFactor(0), 0.01f);
}

TEST(Mapping, TrimGain)
{
  // Tolerances hold to the first five decimals. -6 dB is 10^(-0.3), about 0.50119, and +6 dB is
  // about 1.99526.
  const struct
  {
    double db;
    float gain;
    float tolerance;
  } cases[] = {
      {0, 1.0f, 0.0f}, {-6, 0.50119f, 1e-5f}, {6, 1.99526f, 1e-5f}, {-0.1, 0.98855f, 1e-5f}, {-5.9, 0.50699f, 1e-5f}};
  for (const auto& c : cases)
  {
    auto plug = MakeInitialised();
    SetValue(*plug, kParamOutputTrim, c.db);
    EXPECT_NEAR(plug->GetTrimGain(), c.gain, c.tolerance) << c.db << " dB";
    // From the single-precision dB value, divided by 20 in single precision.
    const float db = static_cast<float>(c.db);
    // An exact match requires computing as the plug-in does: the dB value narrowed to float,
    // divided by 20 in float, and the power taken in double and then narrowed.
    EXPECT_EQ(plug->GetTrimGain(), static_cast<float>(std::pow(10.0, static_cast<double>(db / 20.0f)))) << c.db;
    EXPECT_EQ(plug->GetTrimDb(), static_cast<float>(c.db));
  }
}

TEST(Mapping, SwitchesAndScale)
{
  auto plug = MakeInitialised();
  SetValue(*plug, kParamBypass, 1);
  SetValue(*plug, kParamWidthLimiter, 0);
  SetValue(*plug, kParamMonoMix, 1);
  SetValue(*plug, kParamUIScale, 1.37);
  EXPECT_TRUE(plug->GetBypass());
  EXPECT_FALSE(plug->GetMonoSafe());
  EXPECT_TRUE(plug->GetMonoMix());
  EXPECT_EQ(plug->GetUIScale(), 1.37f);
  // A stored two-state value other than 0 counts as on.
  plug->GetParam(kParamBypass)->Set(0.0);
  // Set changes only the stored value. The handler has to be run for the derived flag to follow.
  plug->OnParamChange(kParamBypass);
  EXPECT_FALSE(plug->GetBypass());
}

// ---------------------------------------------------------------------------------------------
// The width curve

TEST(Curve, DefaultCurve)
{
  // With defaults a = 0, b = 0.9, c = 1 and d = 1, the inner knots are e = 10/12 = 0.8333 and r =
  // 11.9/12 = 0.99167. Point 5 is t = 0.05 in the first segment, where 0.5 × (e·t + (4e − r)·t² +
  // (r − 3e)·t³) gives about 0.02377. Point 4 gives about 0.0185, which falls below 0.02 and is
  // cut to 0.
  auto plug = MakeInitialised();
  for (int i = 0; i <= 4; ++i)
    EXPECT_EQ(plug->GetWidthCurvePoint(i), 0.0f) << i;
  EXPECT_NEAR(plug->GetWidthCurvePoint(5), 0.02367f, 1e-5f);
  EXPECT_FLOAT_EQ(plug->GetWidthCurvePoint(100), 0.8333333f);
  EXPECT_FLOAT_EQ(plug->GetWidthCurvePoint(200), 0.9916666f);
  // The inner knots exactly, in single precision: ((10 b + a) + c) / 12 and ((10 c + b) + d) / 12.
  const float a = 0.0f, b = 90.0f / 100.0f, c = 1.0f, d = 1.0f;
  EXPECT_EQ(plug->GetWidthCurvePoint(100), ((10.0f * b + a) + c) / 12.0f);
  EXPECT_EQ(plug->GetWidthCurvePoint(200), ((10.0f * c + b) + d) / 12.0f);
  EXPECT_FLOAT_EQ(plug->GetWidthCurvePoint(300), 1.0f);
  // The maximum is sought only in the last segment. There the cubic through e, r, d, d overshoots
  // d = 1 slightly before settling at 300.
  int peak = 200;
  for (int i = 200; i <= 300; ++i)
    if (plug->GetWidthCurvePoint(i) > plug->GetWidthCurvePoint(peak))
      peak = i;
  EXPECT_NEAR(peak, 241, 3);
  EXPECT_NEAR(plug->GetWidthCurvePoint(peak), 1.0062f, 1e-4f);
  ExpectCurveNear(*plug, ReferenceCurve(0, 0.9, 1, 1), "default");
}

struct CurveCase
{
  const char* what;
  double w20Hz, w200Hz, w2k, w20k, master;   // parameter values giving the factors a, b, c, d
  // A tolerance of 0 means every listed point must match exactly.
  std::vector<std::pair<int, float>> points; // point, expected value (exact when the tolerance is 0)
  float tolerance;
};

class Curve : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P(Curve, Points)
{
  const CurveCase& c = GetParam();
  auto plug = MakeInitialised();
  SetValue(*plug, kParamWidth20Hz, c.w20Hz);
  SetValue(*plug, kParamWidth200Hz, c.w200Hz);
  SetValue(*plug, kParamWidth2k, c.w2k);
  SetValue(*plug, kParamWidth20k, c.w20k);
  SetValue(*plug, kParamMasterWidth, c.master);
  for (const auto& [point, value] : c.points)
  {
    if (c.tolerance == 0.0f)
      EXPECT_EQ(plug->GetWidthCurvePoint(point), value) << c.what << ", point " << point;
    else
      EXPECT_NEAR(plug->GetWidthCurvePoint(point), value, c.tolerance) << c.what << ", point " << point;
  }
  // Every point, listed or not, must be 0 or lie within 0.02 to 3.
  for (int i = 0; i < 301; ++i)
  {
    const float v = plug->GetWidthCurvePoint(i);
    EXPECT_TRUE(v == 0.0f || (v >= 0.02f && v <= 3.0f)) << c.what << ", point " << i << " = " << v;
  }
}

// Builds an expectation of one value for all 301 points.
std::vector<std::pair<int, float>> Everywhere(float v)
{
  std::vector<std::pair<int, float>> p;
  for (int i = 0; i < 301; ++i)
    p.emplace_back(i, v);
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Curve,
    ::testing::Values(CurveCase{"all 1", 100, 100, 100, 100, 100, Everywhere(1.0f), 0.0f},
                      CurveCase{"all 3", 100, 100, 100, 100, 300, Everywhere(3.0f), 0.0f},
                      CurveCase{"all 0", 0, 0, 0, 0, 100, Everywhere(0.0f), 0.0f},
                      CurveCase{"a 0, b 3, c 0, d 3",
                                0,
                                100,
                                0,
                                100,
                                300,
                                {{0, 0.0f}, {1, 0.0f}, {2, 0.0269f}, {150, 1.5f}, {300, 3.0f}},
                                2e-4f},
                      CurveCase{"a 1.2, b 1.05, c 1.5, d 0", 40, 35, 50, 0, 300, {{299, 0.0f}, {300, 0.0f}}, 0.0f}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Curve, OvershootIsLimitedOnEveryPoint)
{
  // Strong alternation makes the cubic overshoot both limits.
  auto plug = MakeInitialised();
  // The factors are 3, 0, 3, 0 from 20 Hz up, which puts the inner knots at 0.5 and 2.5. The
  // reference limits its values the same way, so an overshoot on any point shows as a mismatch.
  SetValue(*plug, kParamWidth20Hz, 100);
  SetValue(*plug, kParamWidth200Hz, 0);
  SetValue(*plug, kParamWidth2k, 100);
  SetValue(*plug, kParamWidth20k, 0);
  SetValue(*plug, kParamMasterWidth, 300);
  ExpectCurveNear(*plug, ReferenceCurve(3, 0, 3, 0), "alternating");
}
