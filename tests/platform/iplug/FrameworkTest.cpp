// The framework layer on its own: parameters, byte chunks, channel layouts, the preset store and
// the change paths of the editor delegate, and the creation lock.

#include "IPlugAPI.h"
#include "IPlugParameter.h"
#include "IPlugProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using iplug::IParam;

namespace
{
// These are the edge inputs for Set, FromNormalized and the text readers.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

// ---------------------------------------------------------------------------------------------
// IParam

TEST(IParam, EnumIsSteppedAndShowsItsTexts)
{
  IParam p;
  // The default is 1 of two entries, with label, flags and group empty, followed by the text of
  // each value.
  p.InitEnum("Switch", 1, 2, "", 0, "", "Off", "On");
  EXPECT_EQ(p.Type(), IParam::kTypeEnum);
  EXPECT_TRUE(p.GetStepped());
  EXPECT_EQ(p.GetMin(), 0.0);
  EXPECT_EQ(p.GetMax(), 1.0);
  EXPECT_EQ(p.Value(), 1.0);
  EXPECT_EQ(p.GetDisplayString(), "On");
  EXPECT_EQ(p.NDisplayTexts(), 2);
  EXPECT_STREQ(p.GetDisplayText(0), "Off");
  // An index past the texts gives an empty string, not a null pointer.
  EXPECT_STREQ(p.GetDisplayText(5), "");
  const struct
  {
    double in, out;
  } cases[] = {{0.49, 0}, {0.5, 1}, {0.6, 1}, {-0.5, 0}, {3, 1}, {kInf, 1}, {-kInf, 0}, {kNaN, 1 /* default */}};
  for (const auto& c : cases)
  {
    p.Set(c.in);
    EXPECT_EQ(p.Value(), c.out) << c.in;
  }
}

TEST(IParam, DoubleIsLimitedButNotStepped)
{
  IParam p;
  // The default is 90 in 0..100 with step 1. The parameter is not flagged stepped, so the step
  // does not round the value.
  p.InitDouble("Width", 90, 0, 100, 1, "%", 0, "", IParam::ShapeLinear(), IParam::kUnitCustom);
  EXPECT_FALSE(p.GetStepped());
  EXPECT_STREQ(p.GetLabel(), "%");
  const struct
  {
    double in, out;
  } cases[] = {{55.5, 55.5}, {-1, 0}, {101, 100}, {kInf, 100}, {-kInf, 0}, {kNaN, 90}};
  for (const auto& c : cases)
  {
    p.Set(c.in);
    EXPECT_EQ(p.Value(), c.out) << c.in;
  }
}

TEST(IParam, SteppedDoubleRoundsHalvesAwayFromZero)
{
  IParam p;
  p.InitDouble("Stepped", 0, -10, 10, 0.5, "", IParam::kFlagStepped);
  // With step 0.5, 1.25 lies halfway between 1.0 and 1.5 and goes to 1.5. -1.25 goes to -1.5, away
  // from zero, and 1.2 goes to the nearer 1.0.
  p.Set(1.25);
  EXPECT_EQ(p.Value(), 1.5);
  p.Set(-1.25);
  EXPECT_EQ(p.Value(), -1.5);
  p.Set(1.2);
  EXPECT_EQ(p.Value(), 1.0);
}

TEST(IParam, LinearNormalizedMapping)
{
  IParam p;
  p.InitDouble("Trim", 0, -6, 6, 0.1, "dB");
  // The default 0 sits midway in -6..6.
  EXPECT_EQ(p.GetNormalized(), 0.5);
  EXPECT_EQ(p.ToNormalized(-6), 0.0);
  EXPECT_EQ(p.ToNormalized(6), 1.0);
  EXPECT_EQ(p.ToNormalized(100), 1.0);
  // -6 + 0.25 × 12 = -3, and a normalized value below 0 clamps to the minimum.
  EXPECT_EQ(p.FromNormalized(0.25), -3.0);
  EXPECT_EQ(p.FromNormalized(-3), -6.0);
  // NaN gives 0, which here is both the default and the middle of the range.
  EXPECT_EQ(p.FromNormalized(kNaN), 0.0);
  p.SetNormalized(0.75);
  // -6 + 0.75 × 12 = 3.
  EXPECT_EQ(p.Value(), 3.0);
  p.SetNormalized(kNaN);
  EXPECT_EQ(p.Value(), 0.0);
}

TEST(IParam, DisplayDecimalsFollowTheStep)
{
  const struct
  {
    double step;
    double value;
    const char* text;
  } cases[] = {{1, 55.5, "56"},       {1, 54.4, "54"},     {0.1, -0.04, "0.0"},
               {0.1, 2.25, "2.2"},    {0.1, -6, "-6.0"},   {0.01, 1.0, "1.00"},
               {0.01, 0.675, "0.68"}, {0.001, 3, "3.000"}, {0.0000001, 1, "1.000000"}};
  for (const auto& c : cases)
  {
    IParam p;
    p.InitDouble("P", 0, -100, 100, c.step);
    EXPECT_EQ(p.GetDisplayPrecision(), IParam::PrecisionForStep(c.step));
    std::string text;
    p.GetDisplay(c.value, false, text);
    EXPECT_EQ(text, c.text) << "step " << c.step << " value " << c.value;
  }
  EXPECT_EQ(IParam::PrecisionForStep(1), 0);
  EXPECT_EQ(IParam::PrecisionForStep(0.1), 1);
  EXPECT_EQ(IParam::PrecisionForStep(0.01), 2);
}

TEST(IParam, TextToValue)
{
  IParam e;
  e.InitEnum("Mode", 0, 2, "", 0, "", "Stereo", "Mono Mix");
  // Enum texts must match exactly, case included. A bare index such as "1" is no text and gives 0.
  EXPECT_EQ(e.StringToValue("Mono Mix"), 1.0);
  EXPECT_EQ(e.StringToValue("Stereo"), 0.0);
  EXPECT_EQ(e.StringToValue("mono mix"), 0.0);
  EXPECT_EQ(e.StringToValue("1"), 0.0);
  EXPECT_EQ(e.StringToValue(nullptr), 0.0);

  IParam d;
  d.InitDouble("Trim", 0, -6, 6, 0.1, "dB");
  const struct
  {
    const char* text;
    double value;
  } cases[] = {{"2.5", 2.5}, {" -3.25 dB", -3.25}, {"+1", 1},      {"12", 6},     {"-1e9", -6}, {"abc", 0},
               {"", 0},      {"1e999", 6},         {"-1e999", -6}, {"1e-999", 0}, {"nan", 0},   {"4,5", 4}};
  for (const auto& c : cases)
    EXPECT_EQ(d.StringToValue(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(d.StringToValue(nullptr), 0.0);

  // Texts without a leading number give 0, also where the default is not 0.
  IParam w;
  // The default is 100, yet texts without a number still read as 0.
  w.InitDouble("Width", 100, -300, 300, 1);
  const struct
  {
    const char* text;
    double value;
  } noNumber[] = {{"nan", 0}, {"-nan", 0}, {"NaN%", 0}, {"--5", 0},    {"+-5", 0},
                  {"-+5", 0}, {"x", 0},    {"-5", -5},  {" +7.5", 7.5}};
  for (const auto& c : noNumber)
    EXPECT_EQ(w.StringToValue(c.text), c.value) << '"' << c.text << '"';
}

// Whether a text holds a value at all: what a typed entry that holds none leaves alone.
TEST(IParam, TextThatHoldsNoValueReadsAsNone)
{
  IParam d;
  d.InitDouble("Trim", 0, -6, 6, 0.1, "dB");
  IParam e;
  e.InitEnum("Mode", 0, 2, "", 0, "", "Stereo", "Mono Mix");
  const struct
  {
    const IParam& param;
    const char* text;
    bool reads;
    double value;
  } cases[] = {
      {d, "xyz", false, 0},     {d, "", false, 0},           {d, " ", false, 0},        {d, "-", false, 0},
      {d, ".", false, 0},       {d, "nan", false, 0},        {d, "--5", false, 0},      {d, "dB 2", false, 0},
      {d, "2.5xyz", true, 2.5}, {d, " -1.5 dB", true, -1.5}, {d, "12", true, 6},        {d, "-1e999", true, -6},
      {d, "1e-999", true, 0},   {e, "Mono Mix", true, 1},    {e, "mono mix", false, 0}, {e, "1", false, 0}};
  for (const auto& c : cases)
  {
    double value = -99.0;
    EXPECT_EQ(c.param.ReadValue(c.text, value), c.reads) << '"' << c.text << '"';
    EXPECT_EQ(value, c.reads ? c.value : -99.0) << '"' << c.text << '"';
  }
  double value = -99.0;
  EXPECT_FALSE(d.ReadValue(nullptr, value));
  EXPECT_EQ(value, -99.0);
}

TEST(IParam, TextsDoNotDependOnTheLocale)
{
  IParam d;
  d.InitDouble("Trim", 0, -6, 6, 0.1, "dB");
  // Querying with a null name returns the current locale. It is copied because a later setlocale
  // call may overwrite that string.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // A comma-decimal locale if the machine has one; the test holds either way.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  std::string text;
  d.GetDisplay(2.5, false, text);
  const double parsed = d.StringToValue("2.5");
  // The locale is restored before the checks, so it is back whatever they report.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(text, "2.5");
  EXPECT_EQ(parsed, 2.5);
}

TEST(IParam, CannotAutomateFlag)
{
  IParam p;
  p.InitDouble("Scale", 1, 0.67, 1.5, 0.01, "", IParam::kFlagCannotAutomate);
  EXPECT_FALSE(p.GetCanAutomate());
  EXPECT_EQ(p.GetFlags() & IParam::kFlagCannotAutomate, IParam::kFlagCannotAutomate);
}

TEST(IParam, BadRangesStayDefined)
{
  IParam p;
  p.InitDouble("Odd", kNaN, 5, 1, -1); // max below min, negative step, NaN default
  // The range collapses to the minimum, so min, max and value all read 5, and a zero-width range
  // normalizes to 0.
  EXPECT_EQ(p.GetMin(), 5.0);
  EXPECT_EQ(p.GetMax(), 5.0);
  EXPECT_EQ(p.Value(), 5.0);
  EXPECT_EQ(p.GetNormalized(), 0.0);
  p.Set(100);
  EXPECT_EQ(p.Value(), 5.0);
}

// ---------------------------------------------------------------------------------------------
// Byte chunks and channel layouts

TEST(IByteChunk, LittleEndianValuesAndShortReads)
{
  iplug::IByteChunk c;
  c.PutDouble(1.0); // 0x3FF0000000000000
  c.PutInt32(0x01020304);
  ASSERT_EQ(c.Size(), 12);
  // Little-endian: the high byte 0x3F of 1.0 lies at offset 7 and the next, 0xF0, at offset 6,
  // while the int's low byte 0x04 leads at offset 8.
  EXPECT_EQ(c.GetData()[7], 0x3F);
  EXPECT_EQ(c.GetData()[6], 0xF0);
  EXPECT_EQ(c.GetData()[8], 0x04);
  double d = 0;
  // Getters return the offset just past the value read: 8 after the double and 12 after the int.
  EXPECT_EQ(c.GetDouble(d, 0), 8);
  EXPECT_EQ(d, 1.0);
  std::int32_t i = 0;
  EXPECT_EQ(c.GetInt32(i, 8), 12);
  EXPECT_EQ(i, 0x01020304);
  d = 42;
  // A read that needs more bytes than remain, or starts before 0, gives -1 and leaves its target
  // alone, as d still holding 42 shows.
  EXPECT_EQ(c.GetDouble(d, 5), -1);
  EXPECT_EQ(c.GetDouble(d, -1), -1);
  EXPECT_EQ(c.GetInt32(i, 9), -1);
  EXPECT_EQ(d, 42.0);
  // A null source adds nothing, and the size stays 12.
  EXPECT_EQ(c.PutBytes(nullptr, 4), 12);
}

TEST(ChannelIO, Parse)
{
  const struct
  {
    const char* text;
    bool ok;
    int in, out;
  } cases[] = {{"2-2", true, 2, 2},  {"1-2", true, 1, 2},   {"0-2", true, 0, 2},  {"2-2 1-1", true, 2, 2},
               {"", false, 0, 0},    {"2", false, 0, 0},    {"2-", false, 0, 0},  {"-2", false, 0, 0},
               {"a-b", false, 0, 0}, {"2-2x", false, 0, 0}, {"9-2", false, 0, 0}, {"99999999999-2", false, 0, 0}};
  for (const auto& c : cases)
  {
    // -7 marks that a failed parse leaves both outputs untouched.
    int in = -7, out = -7;
    EXPECT_EQ(iplug::IPlugProcessor::ParseChannelIOStr(c.text, in, out), c.ok) << '"' << c.text << '"';
    if (c.ok)
    {
      EXPECT_EQ(in, c.in);
      EXPECT_EQ(out, c.out);
    }
    else
    {
      EXPECT_EQ(in, -7);
      EXPECT_EQ(out, -7);
    }
  }
  int in = 0, out = 0;
  EXPECT_FALSE(iplug::IPlugProcessor::ParseChannelIOStr(nullptr, in, out));
}

TEST(ChannelIO, ParseListOfConfigurations)
{
  using Buses = std::vector<int>;
  const struct
  {
    const char* text;
    std::vector<std::pair<Buses, Buses>> configs; // channels per input bus, per output bus
    int maxIn, maxOut, maxInBuses, maxOutBuses;
  } cases[] = {
      {"2-2", {{{2}, {2}}}, 2, 2, 1, 1},
      {" 1-1  2-2 ", {{{1}, {1}}, {{2}, {2}}}, 2, 2, 1, 1},
      {"2.1-2 0-1", {{{2, 1}, {2}}, {{}, {1}}}, 3, 2, 2, 1},
      {"1-2.2.2", {{{1}, {2, 2, 2}}}, 1, 6, 1, 3},
      // Not a list: nothing at all.
      {"", {}, 0, 0, 0, 0},
      {"2-2 x", {}, 0, 0, 0, 0},
      {"2-2 1-", {}, 0, 0, 0, 0},
      {"2.-2", {}, 0, 0, 0, 0},
      {"2-2-2", {}, 0, 0, 0, 0},
      {"1025-2", {}, 0, 0, 0, 0},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.text);
    // The vector starts with three entries to show that the parse replaces them and leaves exactly
    // as many as were read.
    std::vector<iplug::IOConfig> configs(3);
    int maxIn = -1, maxOut = -1, maxInBuses = -1, maxOutBuses = -1;
    const int n = iplug::IPlugProcessor::ParseChannelIOStr(c.text, configs, maxIn, maxOut, maxInBuses, maxOutBuses);
    ASSERT_EQ(n, static_cast<int>(c.configs.size()));
    ASSERT_EQ(configs.size(), c.configs.size());
    for (std::size_t i = 0; i < configs.size(); ++i)
    {
      const auto& [ins, outs] = c.configs[i];
      ASSERT_EQ(configs[i].NBuses(iplug::kInput), static_cast<int>(ins.size()));
      ASSERT_EQ(configs[i].NBuses(iplug::kOutput), static_cast<int>(outs.size()));
      for (std::size_t b = 0; b < ins.size(); ++b)
        EXPECT_EQ(configs[i].NChansOnBusSAFE(iplug::kInput, static_cast<int>(b)), ins[b]);
      for (std::size_t b = 0; b < outs.size(); ++b)
        EXPECT_EQ(configs[i].NChansOnBusSAFE(iplug::kOutput, static_cast<int>(b)), outs[b]);
      // Bus indices outside the list give 0 channels.
      EXPECT_EQ(configs[i].NChansOnBusSAFE(iplug::kOutput, -1), 0);
      EXPECT_EQ(configs[i].NChansOnBusSAFE(iplug::kOutput, static_cast<int>(outs.size())), 0);
    }
    EXPECT_EQ(maxIn, c.maxIn);
    EXPECT_EQ(maxOut, c.maxOut);
    EXPECT_EQ(maxInBuses, c.maxInBuses);
    EXPECT_EQ(maxOutBuses, c.maxOutBuses);
  }
}

// ---------------------------------------------------------------------------------------------
// Preset store and change paths, on a small plug-in of three parameters

namespace
{
// The plug-in has three parameters and three preset slots. The overrides log each hook call so the
// order of calls can be checked.
class TinyPlug : public iplug::IPlugHostless
{
public:
  static iplug::Config MakeConfig(const char* io = "2-2")
  {
    iplug::Config c;
    c.nParams = 3;
    c.nPresets = 3;
    c.channelIOStr = io;
    c.pluginName = "Tiny";
    // This reads as "2.3.4", and GetPluginVersion(true) gives 20304 from it.
    c.vendorVersion = 0x00020304;
    return c;
  }

  explicit TinyPlug(const iplug::InstanceInfo& info, const char* io = "2-2")
  : iplug::IPlugHostless(info, MakeConfig(io))
  {
    GetParam(0)->InitEnum("Switch", 0, 2, "", 0, "", "Off", "On");
    GetParam(1)->InitDouble("Amount", 50, 0, 100, 1);
    GetParam(2)->InitDouble("Gain", 0, -12, 12, 0.1, "dB");
  }

  using iplug::IPlugHostless::OnParamChange;
  void OnParamChange(int paramIdx) override { mLog.push_back("change " + std::to_string(paramIdx)); }
  void OnParamChangeUI(int paramIdx, iplug::EParamSource source) override
  {
    mLog.push_back("ui " + std::to_string(paramIdx) + " source " + std::to_string(source));
  }

  std::vector<std::string> mLog;
};
} // namespace

TEST(PresetStore, DefaultAndNamedPresets)
{
  TinyPlug plug{iplug::InstanceInfo{}};
  plug.MakeDefaultPreset("Start", 1);
  // This Set comes after the first preset, so "Named", which leaves parameter 2 unnamed, takes the
  // current -3.
  plug.GetParam(2)->Set(-3);
  // Index 0 read as int, 1 as double, an index outside the list consumed and skipped.
  plug.MakePresetFromNamedParams("Named", 3, 0, 1, 1, 77.5, 9, 1.0);
  plug.MakePresetFromNamedParams("Unstored", 1, 1, 500.0); // stored unchanged, limited on recall
  plug.MakeDefaultPreset("Overflow", 2);                   // no free slot left
  ASSERT_EQ(plug.NPresets(), 3);
  EXPECT_STREQ(plug.GetPresetName(0), "Start");
  EXPECT_STREQ(plug.GetPresetName(1), "Named");
  EXPECT_STREQ(plug.GetPresetName(2), "Unstored");

  ASSERT_TRUE(plug.RestorePreset(1));
  EXPECT_EQ(plug.GetParam(0)->Value(), 1.0);
  EXPECT_EQ(plug.GetParam(1)->Value(), 77.5);
  // Parameter 2 was not named, so the preset holds the -3 that was current when it was made.
  EXPECT_EQ(plug.GetParam(2)->Value(), -3.0);
  ASSERT_TRUE(plug.RestorePreset("Unstored"));
  // The stored 500 is limited to the maximum of 100.
  EXPECT_EQ(plug.GetParam(1)->Value(), 100.0);
  ASSERT_TRUE(plug.RestorePreset(0));
  // Slot 0 was made before Set(-3), so parameter 2 returns to 0.
  EXPECT_EQ(plug.GetParam(2)->Value(), 0.0);
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 0);
}

TEST(PresetStore, EmptySlotIsNotRecalled)
{
  TinyPlug plug{iplug::InstanceInfo{}};
  // No preset was made, so slot 0 is empty and RestorePreset refuses it.
  EXPECT_FALSE(plug.PresetIsInitialized(0));
  EXPECT_FALSE(plug.RestorePreset(0));
}

TEST(ChangePaths, RestoreRunsChangeThenUIForEveryIndexThenSendsToTheEditor)
{
  TinyPlug plug{iplug::InstanceInfo{}};
  plug.MakeDefaultPreset("P", 1);
  plug.mLog.clear();
  ASSERT_TRUE(plug.RestorePreset(0));
  // Each index gets OnParamChange and then OnParamChangeUI, and a second pass reaches the UI hook
  // alone. The sources are EParamSource values as logged.
  const std::vector<std::string> expected = {
      "change 0",      "ui 0 source 2", "change 1",      "ui 1 source 2", "change 2", "ui 2 source 2", // reset pass
      "ui 0 source 4", "ui 1 source 4", "ui 2 source 4",                                               // OnRestoreState
  };
  EXPECT_EQ(plug.mLog, expected);
}

TEST(ChangePaths, EditorEditInformsTheHostThenRunsBothHooks)
{
  TinyPlug plug{iplug::InstanceInfo{}};
  plug.BeginInformHostOfParamChangeFromUI(2);
  // Normalized 0.75 over -12..12 is -12 + 0.75 × 24 = 6.
  plug.SendParameterValueFromUI(2, 0.75);
  plug.EndInformHostOfParamChangeFromUI(2);
  EXPECT_EQ(plug.GetParam(2)->Value(), 6.0);
  EXPECT_EQ(plug.NParamChangesToHost(), 1);
  EXPECT_EQ(plug.NGesturesBegun(), 1);
  EXPECT_EQ(plug.NGesturesEnded(), 1);
  // There is one host notification and one gesture pair, and OnParamChange runs before
  // OnParamChangeUI.
  EXPECT_EQ(plug.mLog, (std::vector<std::string>{"change 2", "ui 2 source 3"}));

  // Indices outside the list reach nothing.
  plug.mLog.clear();
  plug.BeginInformHostOfParamChangeFromUI(3);
  plug.SendParameterValueFromUI(-1, 0.5);
  plug.SendParameterValueFromDelegate(7, 0.5, true);
  plug.EndInformHostOfParamChangeFromUI(3);
  EXPECT_TRUE(plug.mLog.empty());
  // The counters stay at 1, so the out-of-range calls reached neither the host nor the hooks.
  EXPECT_EQ(plug.NParamChangesToHost(), 1);
  EXPECT_EQ(plug.NGesturesBegun(), 1);
}

TEST(ChangePaths, NoEditorMeansNoGraphics)
{
  TinyPlug plug{iplug::InstanceInfo{}};
  EXPECT_EQ(plug.GetUI(), nullptr);
  EXPECT_EQ(plug.OpenEditor(), nullptr); // no make-graphics function installed
  plug.CloseEditor();                    // nothing open: nothing happens
  EXPECT_EQ(plug.GetUI(), nullptr);
}

TEST(ChangePaths, UnserializeOfShortDataStopsAtTheMissingValue)
{
  TinyPlug plug{iplug::InstanceInfo{}};
  // Parameter 2 is set to 5 to show that a later parameter keeps its value when the data runs out
  // before it.
  plug.GetParam(2)->Set(5);
  iplug::IByteChunk c;
  c.PutDouble(1);
  c.PutInt32(0); // only 4 bytes for parameter 1
  // Parameter 0 takes the stored 1. The next parameter needs 8 bytes and finds only 4, so the call
  // gives -1.
  EXPECT_EQ(plug.UnserializeState(c, 0), -1);
  EXPECT_EQ(plug.GetParam(0)->Value(), 1.0);
  EXPECT_EQ(plug.GetParam(1)->Value(), 0.0);
  EXPECT_EQ(plug.GetParam(2)->Value(), 5.0);
  EXPECT_EQ(plug.UnserializeState(c, 1000), -1); // start beyond the data
  EXPECT_EQ(plug.GetParam(0)->Value(), 0.0);
}

TEST(Identity, VersionAndBadChannelLayout)
{
  TinyPlug plug{iplug::InstanceInfo{}, "garbage"};
  EXPECT_EQ(plug.GetPluginVersionStr(), "2.3.4");
  // 2 × 10000 + 3 × 100 + 4 = 20304.
  EXPECT_EQ(plug.GetPluginVersion(true), 20304);
  EXPECT_EQ(plug.NInChannels(), 2); // unreadable layouts fall back to stereo
  EXPECT_EQ(plug.NOutChannels(), 2);
}

// ---------------------------------------------------------------------------------------------
// Creation lock

namespace
{
std::atomic<int> gInside{0};
std::atomic<int> gMaxInside{0};
std::atomic<int> gConstructed{0};

struct SlowPlug
{
  explicit SlowPlug(const iplug::InstanceInfo&)
  {
    // gInside counts the constructors running now. The loop raises gMaxInside to the highest count
    // seen: compare_exchange_weak reloads seen on failure, and the loop stops once gMaxInside is
    // at least now.
    const int now = ++gInside;
    int seen = gMaxInside.load();
    while (now > seen && !gMaxInside.compare_exchange_weak(seen, now))
    {
    }
    // The pause widens the window in which constructions that were not serialised would overlap.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++gConstructed;
    --gInside;
  }
};

struct ThrowingPlug
{
  explicit ThrowingPlug(const iplug::InstanceInfo&) { throw std::runtime_error("no instance"); }
};

struct NestingPlug
{
  // This member is built during NestingPlug's own construction, so the lock is taken twice on one
  // thread.
  std::unique_ptr<SlowPlug> inner;
  // Creates another instance on the same thread while the lock is held.
  explicit NestingPlug(const iplug::InstanceInfo& info) : inner(iplug::MakePlugUnderLock<SlowPlug>(info)) {}
};
} // namespace

TEST(CreationLock, ConcurrentCreationsConstructOneAtATime)
{
  gMaxInside = 0;
  gConstructed = 0;
  std::vector<std::thread> threads;
  // There is one slot per thread, so each thread writes its own element.
  std::vector<std::unique_ptr<SlowPlug>> made(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back(
        [&made, t] { made[static_cast<std::size_t>(t)].reset(iplug::MakePlugUnderLock<SlowPlug>({})); });
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(gConstructed.load(), 8);
  // A maximum of 1 means no two constructors ever overlapped.
  EXPECT_EQ(gMaxInside.load(), 1);
  for (auto& m : made)
    EXPECT_NE(m, nullptr);
}

TEST(CreationLock, AFailedConstructionDoesNotBlockTheNext)
{
  EXPECT_THROW(iplug::MakePlugUnderLock<ThrowingPlug>({}), std::runtime_error);
  // Another thread is used because a recursive lock still held by this thread would let a
  // same-thread call through. The join would hang if the throw had left the lock held.
  std::thread other([] { std::unique_ptr<SlowPlug> p(iplug::MakePlugUnderLock<SlowPlug>({})); });
  other.join();
  SUCCEED();
}

TEST(CreationLock, IsRecursive)
{
  std::unique_ptr<NestingPlug> p(iplug::MakePlugUnderLock<NestingPlug>({}));
  EXPECT_NE(p->inner, nullptr);
}

TEST(CreationLock, MakePlugGivesDistinctInstances)
{
  // MakePlug builds this program's own plug-in, named "Quorvane", and each call gives a new
  // instance.
  std::unique_ptr<iplug::Plugin> a(iplug::MakePlug({}));
  std::unique_ptr<iplug::Plugin> b(iplug::MakePlug({}));
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a.get(), b.get());
  EXPECT_STREQ(a->GetPluginName(), "Quorvane");
}
