// Ardour 7.3 as the host: Debian's ardour7-lua drives a headless Ardour on its dummy backend at
// 48 kHz with the built bundle on a stereo track. A session is made, saved and reopened, and its
// track is rendered through Ardour's exporter; every factory preset is loaded through Ardour's own
// preset loading. What is checked is what Ardour shows and saves, and what it renders, against the
// plug-in's own output for the same input (the built module driven by our VST3 test host).

#include "ArdourRunner.h"
#include "SessionFile.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>

using namespace ardourtest;
namespace fs = std::filesystem;
using qvtest::FactoryPreset;
using qvtest::kFactoryPresets;
using qvtest::kNumPluginParams;
using ValueSet = std::array<double, kNumPluginParams>;

namespace
{

constexpr int kRate = 48000;
constexpr const char* kSessionName = "quorvane";
constexpr const char* kTrackName = "Quorvane"; // as tests/ardour/lua/common.lua names it
constexpr int kUIScale = 10;                   // the one parameter a host may not automate

// Ardour lists the plug-in's automatable parameters behind the host bypass (VST3 "Bypass",
// 0x10000) and leaves out "Preset" and the non-automatable "UI Scale".
int ArdourIndex(int param)
{
  return param + 1;
}
const std::vector<std::string> kArdourLabels = {"Bypass",        "Bypass",      "20k Width",    "2k Width",
                                                "200Hz Width",   "20Hz Width",  "Master Width", "Width Gains",
                                                "Width Limiter", "Output Trim", "Mono Mix"};

// Ardour holds normalized values in single precision, and hands a value it was told back to the
// plug-in as such: a value it shows or the plug-in ends with may differ from the exact one by a
// float's rounding of the normalized value (300 x 2^-24, about 2e-5, for "Master Width"), far
// below every parameter's step.
constexpr double kTolerance = 1e-3;

fs::path WorkFolder()
{
  return fs::path(QV_ARDOUR_WORK) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::string Number(double v)
{
  std::ostringstream s;
  s << v;
  return s.str();
}

// Ardour's report of one control (tests/ardour/lua/common.lua, report_controls), in Ardour's order.
struct Control
{
  std::string label;
  double pluginValue, controlValue;
};

std::vector<Control> Controls(const LuaRun& run, const std::string& tag)
{
  std::vector<Control> out;
  for (const auto& f : run.Lines("control"))
    if (f.size() == 5 && f[0] == tag && std::stoul(f[1]) == out.size())
      out.push_back({f[2], std::stod(f[3]), f[4] == "none" ? NAN : std::stod(f[4])});
  return out;
}

template <typename Key>
double ValueOf(const std::map<Key, double>& saved, Key key)
{
  const auto it = saved.find(key);
  return it == saved.end() ? NAN : it->second;
}

// Ardour's controls, the session it saved and the plug-in's state in that session all hold
// `values` (the host bypass off).
void ExpectArdourHolds(const std::vector<Control>& controls, const SavedPlugin& saved, const ValueSet& values)
{
  std::vector<std::string> labels;
  for (const Control& c : controls)
    labels.push_back(c.label);
  ASSERT_EQ(labels, kArdourLabels) << "the parameters as Ardour lists them";
  EXPECT_EQ(controls[0].pluginValue, 0.0) << "the host bypass";
  ASSERT_TRUE(saved.found) << "no VST3 plug-in in the saved session";
  EXPECT_EQ(ValueOf(saved.ports, qvtest::kHostBypassID), 0.0);
  for (int p = 0; p < kNumPluginParams; ++p)
  {
    if (p == kUIScale)
      continue;
    const Control& c = controls[static_cast<std::size_t>(ArdourIndex(p))];
    const double v = values[static_cast<std::size_t>(p)];
    EXPECT_NEAR(c.pluginValue, v, kTolerance) << c.label << ": the value Ardour holds for the plug-in";
    EXPECT_NEAR(c.controlValue, v, kTolerance) << c.label << ": Ardour's control";
    EXPECT_NEAR(ValueOf(saved.ports, static_cast<std::uint32_t>(p)), v, kTolerance) << c.label << ": saved port";
    EXPECT_NEAR(ValueOf(saved.controls, ArdourIndex(p)), v, kTolerance) << c.label << ": saved control";
  }
  ASSERT_EQ(saved.componentState.size(), 92u) << "the plug-in's state in the saved session";
  const ValueSet state = qvtest::StateValues(saved.componentState);
  for (int p = 0; p < kNumPluginParams; ++p)
    EXPECT_NEAR(state[static_cast<std::size_t>(p)], values[static_cast<std::size_t>(p)], kTolerance)
        << "parameter " << p << " in the plug-in's state in the saved session";
  EXPECT_EQ(qvtest::StateBypass(saved.componentState), 0);
}

void Report(const char* what, const ArdourSandbox& ardour, const std::vector<const LuaRun*>& runs)
{
  std::cout << "[ardour] " << what << ":";
  double total = 0;
  for (const LuaRun* run : runs)
  {
    std::cout << " " << run->log.stem().string() << " " << run->result.seconds << " s";
    total += run->result.seconds;
  }
  std::cout << "; ardour7-lua runs " << ardour.LuaProcesses() << ", " << total << " s in Ardour\n";
}

// Stereo noise that is partly shared by both channels (so widths, limiting and mono mix all have
// something to work on), every sample an exact float.
Audio TestSignal(std::size_t frames)
{
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> shared(-0.3f, 0.3f), own(-0.2f, 0.2f);
  Audio a{kRate, std::vector<float>(frames), std::vector<float>(frames)};
  for (std::size_t i = 0; i < frames; ++i)
  {
    const float s = shared(rng);
    a.left[i] = s + own(rng);
    a.right[i] = s - own(rng);
  }
  return a;
}

// The built module's output for `in` followed by `tail` frames of silence, from the state
// `values`, in 32-bit blocks of 1024 frames as Ardour's engine runs here, into `out`; `latency`
// receives what the module reports. Fails at once when the module cannot be entered.
void RenderWithTheModule(const Audio& in, const ValueSet& values, std::size_t tail, Audio& out, int& latency)
{
  using namespace qvtest;
  constexpr int kBlock = 1024;
  const std::size_t frames = in.left.size() + tail;
  out = Audio{kRate, std::vector<float>(frames), std::vector<float>(frames)};
  Module module;
  ASSERT_TRUE(module.Enter());
  IPluginFactory* factory = module.Factory();
  ASSERT_NE(factory, nullptr);
  {
    Instance instance(factory);
    EXPECT_EQ(instance.SetState(MakeState(values, 0)), kResultOk);
    EXPECT_EQ(instance.Start(kRate, kBlock), kResultOk);
    latency = static_cast<int>(instance.Processor()->getLatencySamples());
    Block<float> block(kBlock);
    for (std::size_t pos = 0; pos < frames; pos += kBlock)
    {
      const int n = static_cast<int>(std::min<std::size_t>(kBlock, frames - pos));
      for (int i = 0; i < n; ++i)
      {
        const std::size_t at = pos + static_cast<std::size_t>(i);
        block.In(0)[i] = at < in.left.size() ? in.left[at] : 0.0f;
        block.In(1)[i] = at < in.right.size() ? in.right[at] : 0.0f;
      }
      EXPECT_EQ(instance.Processor()->process(block.Data(n)), kResultOk);
      std::memcpy(out.left.data() + pos, block.Out(0), sizeof(float) * static_cast<std::size_t>(n));
      std::memcpy(out.right.data() + pos, block.Out(1), sizeof(float) * static_cast<std::size_t>(n));
    }
  }
  factory->release();
  module.Exit();
}

// The energy of rendered - reference[latency + n] against the reference's, in dB.
double ResidueDb(const Audio& rendered, const Audio& reference, std::size_t latency)
{
  double diff = 0, ref = 0;
  for (std::size_t n = 0; n < rendered.left.size(); ++n)
  {
    const double l = reference.left[n + latency], r = reference.right[n + latency];
    diff += std::pow(rendered.left[n] - l, 2) + std::pow(rendered.right[n] - r, 2);
    ref += l * l + r * r;
  }
  return diff == 0 ? -INFINITY : 10 * std::log10(diff / ref);
}

} // namespace

// The plug-in's residue in Ardour's render against its own output: every stage Ardour adds here
// (region gain, fader, panner, master bus, float WAV) is unity, so what may be left is a few
// roundings of 32-bit floats, -140 dB and below. A fault leaves far more: one frame of
// misalignment about +3 dB, a width one step off about -50 dB.
constexpr double kResidueLimitDb = -120.0;

TEST(ArdourHost, ReopenedSessionRestoresTheValuesAndRendersAsThePlugin)
{
  ArdourSandbox ardour(WorkFolder());
  ASSERT_TRUE(ardour.Scanned());
  const fs::path session = ardour.Folder() / "session";

  // A session with the plug-in set away from its defaults, saved and closed.
  const ValueSet values = {0, 100, 25, 90, 0, 150, 1, 0, -1.5, 0, 1};
  std::vector<std::string> args = {session.string(), kSessionName, std::to_string(kRate)};
  for (int p : {2, 5, 7, 8})
  {
    args.push_back(std::to_string(ArdourIndex(p)));
    args.push_back(Number(values[static_cast<std::size_t>(p)]));
  }
  const LuaRun created = ardour.Run("new_session.lua", args, session);
  ASSERT_TRUE(created.Completed());

  // Three seconds of audio on the track; reopened, rendered through the exporter.
  const Audio input = TestSignal(3 * kRate);
  ASSERT_TRUE(AddRegion(session, kSessionName, kTrackName, input)) << "the new session's file is not as expected";
  const fs::path exported = ardour.Folder() / "export";
  const LuaRun rendered = ardour.Run("render.lua",
                                     {session.string(), kSessionName, std::to_string(kRate), exported.string(),
                                      ArdourSandbox::FloatExportPreset(), "0", std::to_string(input.left.size())},
                                     exported);
  ASSERT_TRUE(rendered.Completed());
  Report("reopen and render", ardour, {&created, &rendered});
  EXPECT_EQ(rendered.Lines("regions").at(0).at(0), "1") << "Ardour did not take the written region";
  EXPECT_EQ(rendered.Lines("exported").at(0).at(0), "true");

  // Reopened, Ardour shows the values, and the plug-in holds them (the state Ardour saves again).
  ExpectArdourHolds(Controls(rendered, "reopened"), ReadSavedPlugin(session / "reopened.ardour"), values);

  // Ardour's render is the plug-in's own output, latency compensated by Ardour.
  int latency = 0;
  Audio reference;
  ASSERT_NO_FATAL_FAILURE(RenderWithTheModule(input, values, 8192, reference, latency));
  EXPECT_EQ(latency, 2048);
  EXPECT_EQ(rendered.Lines("latency").at(0).at(0), std::to_string(latency)) << "the latency Ardour sees";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(exported))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u) << "Ardour's export wrote one file";
  const Audio audio = ReadFloatWav(files[0]);
  ASSERT_EQ(audio.sampleRate, kRate) << files[0];
  ASSERT_EQ(audio.left.size(), input.left.size()) << files[0];
  const double residue = ResidueDb(audio, reference, static_cast<std::size_t>(latency));
  std::cout << "[ardour] render residue against the module, " << latency << " frames compensated: " << residue
            << " dB\n";
  EXPECT_LT(residue, kResidueLimitDb);
}

TEST(ArdourHost, FactoryPresetsLoadedByArdourShowAndSaveTheirValues)
{
  ArdourSandbox ardour(WorkFolder());
  ASSERT_TRUE(ardour.Scanned());
  const fs::path session = ardour.Folder() / "session";

  // Before each preset, Ardour's controls 1 to 10 are set away from every value the preset
  // holds, so that each of them has to follow the preset.
  std::vector<std::string> args = {session.string(), kSessionName, std::to_string(kRate)};
  int slot = 0;
  for (const FactoryPreset& preset : kFactoryPresets)
  {
    for (int p = 0; p < kNumPluginParams; ++p)
    {
      if (p == kUIScale)
        continue;
      const double v = preset.values[static_cast<std::size_t>(p)];
      const bool twoState = p == 0 || p == 6 || p == 7 || p == 9;
      const double away = twoState ? 1 - v : p == 5 ? 250 + slot : p == 8 ? 4.5 : 33 + slot;
      args.push_back(Number(away));
    }
    ++slot;
  }
  const LuaRun run = ardour.Run("presets.lua", args, session);
  Report("factory presets", ardour, {&run});
  ASSERT_TRUE(run.Completed());

  const auto loaded = run.Lines("loaded");
  ASSERT_EQ(loaded.size(), std::size(kFactoryPresets));
  slot = 0;
  for (const FactoryPreset& preset : kFactoryPresets)
  {
    SCOPED_TRACE(preset.name);
    const auto& line = loaded[static_cast<std::size_t>(slot)];
    EXPECT_EQ(line.at(1), preset.name) << "Ardour's name of the preset in slot " << slot;
    EXPECT_EQ(line.at(2), "true") << "Ardour's load_preset";
    const SavedPlugin saved = ReadSavedPlugin(session / ("preset-" + std::to_string(slot) + ".ardour"));
    EXPECT_EQ(saved.lastPresetLabel, preset.name);
    ExpectArdourHolds(Controls(run, std::to_string(slot)), saved, preset.values);
    ++slot;
  }
  EXPECT_EQ(run.Lines("beyond").at(0).at(0), "false") << "Ardour lists more than the eight factory presets";
}
