// The built bundle in a real host: JUCE's VST3 hosting scans Quorvane.vst3 from disk, makes
// instances and drives them as a JUCE-based DAW would. Checks what such a host shows (name,
// vendor, category, parameters, programs, every value after a program change, latency) and what
// it hears (bypass null test in
// single and double precision, "Master Width" widening), and that a saved state restores to the
// same bytes.
//
// Threads: everything runs on the test's main thread, which is JUCE's message thread; the
// plug-in's process calls come from processBlock on that thread too.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

// The bundle under test: the built one, or the one QUORVANE_VST3_BUNDLE names (for example the
// copy that scripts/build installs in ~/.vst3).
juce::String BundlePath()
{
  const juce::String fromEnv = juce::SystemStats::getEnvironmentVariable("QUORVANE_VST3_BUNDLE", {});
  return fromEnv.isNotEmpty() ? fromEnv : juce::String(QV_VST3_BUNDLE);
}

juce::PluginDescription FindPlugin()
{
  juce::VST3PluginFormat format;
  juce::OwnedArray<juce::PluginDescription> found;
  format.findAllTypesForFile(found, BundlePath());
  if (found.size() != 1)
    throw std::runtime_error("the bundle does not offer exactly one plug-in");
  return *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> MakeInstance(double sampleRate, int blockSize)
{
  juce::VST3PluginFormat format;
  juce::String error;
  auto instance = format.createInstanceFromDescription(FindPlugin(), sampleRate, blockSize, error);
  if (!instance)
    throw std::runtime_error(("no instance: " + error).toStdString());
  return instance;
}

juce::AudioProcessorParameter* Param(juce::AudioPluginInstance& p, const juce::String& name, int skip = 0)
{
  for (auto* param : p.getParameters())
    if (param->getName(100) == name && skip-- == 0)
      return param;
  return nullptr;
}

// Sets a parameter the way a host's automation does: the value reaches the plug-in with the
// next block.
void Automate(juce::AudioProcessorParameter& param, float normalized)
{
  param.beginChangeGesture();
  param.setValueNotifyingHost(normalized);
  param.endChangeGesture();
}

// The component state inside JUCE's saved state.
juce::MemoryBlock ComponentState(const juce::MemoryBlock& saved)
{
  juce::MemoryBlock bytes;
  if (auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize())))
    if (auto* component = xml->getChildByName("IComponent"))
      bytes.fromBase64Encoding(component->getAllSubText());
  return bytes;
}

double StateValue(const juce::MemoryBlock& component, int index)
{
  double v = std::nan("");
  if (component.getSize() >= static_cast<size_t>(index + 1) * 8)
    std::memcpy(&v, static_cast<const char*>(component.getData()) + index * 8, 8);
  return v;
}

TEST(HostTest, FoundByAFolderScan)
{
  // A DAW scans its VST3 folders for bundles; the folder holding ours yields it.
  juce::VST3PluginFormat format;
  const juce::File bundle(BundlePath());
  const juce::StringArray found = format.searchPathsForPlugins(juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false, false);
  EXPECT_TRUE(found.contains(bundle.getFullPathName())) << found.joinIntoString(", ").toStdString();
  EXPECT_TRUE(format.fileMightContainThisPluginType(bundle.getFullPathName()));
}

TEST(HostTest, NameVendorCategory)
{
  const juce::PluginDescription d = FindPlugin();
  EXPECT_EQ(d.name, "Quorvane");
  EXPECT_EQ(d.manufacturerName, "Varnhollow");
  EXPECT_EQ(d.category, "Fx|Spatial");
  EXPECT_EQ(d.version, "1.0.0");
  EXPECT_EQ(d.pluginFormatName, "VST3");
  EXPECT_FALSE(d.isInstrument);
  EXPECT_EQ(d.numInputChannels, 2);
  EXPECT_EQ(d.numOutputChannels, 2);
}

TEST(HostTest, ParametersAndPrograms)
{
  auto p = MakeInstance(44100.0, 512);
  const char* names[] = {"Preset",       "Bypass",        "Bypass",      "20k Width", "2k Width",
                         "200Hz Width",  "20Hz Width",    "Master Width", "Width Gains",
                         "Width Limiter", "Output Trim",  "Mono Mix",    "UI Scale"};
  const auto& params = p->getParameters();
  ASSERT_EQ(params.size(), 13);
  for (int i = 0; i < params.size(); ++i)
    EXPECT_EQ(params[i]->getName(100), names[i]) << i;

  ASSERT_NE(p->getBypassParameter(), nullptr);
  EXPECT_EQ(p->getBypassParameter()->getName(100), "Bypass");
  EXPECT_EQ(p->getBypassParameter()->getCurrentValueAsText(), "off");
  EXPECT_EQ(Param(*p, "Master Width")->getCurrentValueAsText(), "100");
  EXPECT_EQ(Param(*p, "Master Width")->getLabel(), "%");
  EXPECT_EQ(Param(*p, "Output Trim")->getLabel(), "dB");
  EXPECT_EQ(Param(*p, "Width Gains")->getCurrentValueAsText(), "Width Adjust");
  EXPECT_EQ(Param(*p, "Width Gains")->getNumSteps(), 2);
  EXPECT_TRUE(Param(*p, "Master Width")->isAutomatable());
  EXPECT_FALSE(Param(*p, "UI Scale")->isAutomatable());
  EXPECT_NEAR(Param(*p, "Master Width")->getValueForText("200"), 2.0 / 3.0, 1e-6);

  const char* programs[] = {"Basic", "MixFixer", "150%Wider", "200%Wider", "Yikes!", "VinylBoost", "WideNSolid", "WidenHighs"};
  ASSERT_EQ(p->getNumPrograms(), 8);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(p->getProgramName(i), programs[i]);

  // Choosing a program recalls the preset: "Yikes!" has a master width of 300.
  p->prepareToPlay(44100.0, 512);
  p->setCurrentProgram(4);
  juce::AudioBuffer<float> buffer(2, 512);
  buffer.clear();
  juce::MidiBuffer midi;
  p->processBlock(buffer, midi);
  juce::MemoryBlock saved;
  p->getStateInformation(saved);
  EXPECT_DOUBLE_EQ(StateValue(ComponentState(saved), 5), 300.0);
  p->releaseResources();
}

// Choosing a program in the host's program list: afterwards every parameter the host shows
// reads the preset's value, as its automation lanes and generic editors would.
TEST(HostTest, ProgramChangeShowsThePresetsValues)
{
  auto p = MakeInstance(44100.0, 512);
  p->prepareToPlay(44100.0, 512);
  // Values other than the preset's first, set the way the host's automation sets them.
  Automate(*Param(*p, "Master Width"), 0.1f);
  Automate(*Param(*p, "2k Width"), 0.9f);
  Automate(*Param(*p, "Mono Mix"), 1.0f);
  juce::AudioBuffer<float> buffer(2, 512);
  buffer.clear();
  juce::MidiBuffer midi;
  p->processBlock(buffer, midi);

  p->setCurrentProgram(7); // "WidenHighs"
  // The host hands the program change to the next block too, where it changes nothing.
  p->processBlock(buffer, midi);

  const struct
  {
    const char* name;
    int skip;
    float normalized;
    const char* text;
  } expected[] = {
    {"Bypass", 1, 0.0f, "Process"},   {"20k Width", 0, 1.0f, "100"},  {"2k Width", 0, 0.5f, "50"},
    {"200Hz Width", 0, 0.5f, "50"},   {"20Hz Width", 0, 0.5f, "50"},  {"Master Width", 0, 2.0f / 3.0f, "200"},
    {"Width Gains", 0, 1.0f, "Width Adjust"}, {"Width Limiter", 0, 1.0f, "Mono Safe"},
    {"Output Trim", 0, 0.5f, "0.0"},  {"Mono Mix", 0, 0.0f, "Stereo"}, {"UI Scale", 0, 0.33f / 0.83f, "1.00"},
  };
  for (const auto& e : expected)
  {
    juce::AudioProcessorParameter* param = Param(*p, e.name, e.skip);
    ASSERT_NE(param, nullptr) << e.name;
    EXPECT_NEAR(param->getValue(), e.normalized, 1e-6) << e.name;
    EXPECT_EQ(param->getCurrentValueAsText(), e.text) << e.name;
  }
  EXPECT_EQ(p->getCurrentProgram(), 7);
  p->releaseResources();
}

TEST(HostTest, LatencyFollowsTheSampleRate)
{
  auto p = MakeInstance(44100.0, 512);
  const struct
  {
    double rate;
    int latency;
  } cases[] = {{44100.0, 2048}, {96000.0, 4096}, {192000.0, 8192}, {48000.0, 2048}};
  for (const auto& c : cases)
  {
    p->prepareToPlay(c.rate, 512);
    EXPECT_EQ(p->getLatencySamples(), c.latency) << c.rate;
    p->releaseResources();
  }
}

// Runs input through the plug-in in blocks of varying size and returns the output.
template <typename Sample>
std::vector<std::vector<Sample>> Run(juce::AudioPluginInstance& p, const std::vector<std::vector<Sample>>& in)
{
  const int total = static_cast<int>(in[0].size());
  std::vector<std::vector<Sample>> out(2, std::vector<Sample>(static_cast<size_t>(total)));
  juce::AudioBuffer<Sample> buffer(2, 512);
  juce::MidiBuffer midi;
  const int sizes[] = {512, 1, 100, 333, 17, 512, 64};
  for (int pos = 0, k = 0; pos < total; ++k)
  {
    const int n = std::min(sizes[k % 7], total - pos);
    buffer.setSize(2, n, false, false, true);
    for (int c = 0; c < 2; ++c)
      std::copy_n(in[static_cast<size_t>(c)].begin() + pos, n, buffer.getWritePointer(c));
    p.processBlock(buffer, midi);
    for (int c = 0; c < 2; ++c)
      std::copy_n(buffer.getReadPointer(c), n, out[static_cast<size_t>(c)].begin() + pos);
    pos += n;
  }
  return out;
}

template <typename Sample>
std::vector<std::vector<Sample>> Noise(int total, float sideGain, unsigned seed)
{
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0.0f, 0.2f);
  std::vector<std::vector<Sample>> in(2, std::vector<Sample>(static_cast<size_t>(total)));
  for (int i = 0; i < total; ++i)
  {
    // Values a float can hold, so that both precisions carry the same signal.
    const float mid = g(rng), side = g(rng) * sideGain;
    in[0][static_cast<size_t>(i)] = static_cast<Sample>(mid + side);
    in[1][static_cast<size_t>(i)] = static_cast<Sample>(mid - side);
  }
  return in;
}

// The plug-in's "Bypass" or the host's bypass: either way the output is the input delayed by
// the latency, sample for sample.
template <typename Sample>
void BypassNullTest(bool hostBypass)
{
  auto p = MakeInstance(44100.0, 512);
  if constexpr (sizeof(Sample) == 8)
  {
    ASSERT_TRUE(p->supportsDoublePrecisionProcessing());
    p->setProcessingPrecision(juce::AudioProcessor::doublePrecision);
  }
  p->prepareToPlay(44100.0, 512);
  const int latency = p->getLatencySamples();
  ASSERT_EQ(latency, 2048);
  juce::AudioProcessorParameter* bypass = hostBypass ? p->getBypassParameter() : Param(*p, "Bypass", 1);
  ASSERT_NE(bypass, nullptr);
  Automate(*bypass, 1.0f);
  // Wide settings that the bypass must ignore.
  Automate(*Param(*p, "Master Width"), 1.0f);
  Automate(*Param(*p, "Output Trim"), 0.0f);

  const int total = latency + 4000;
  const auto in = Noise<Sample>(total, 0.5f, 9);
  const auto out = Run<Sample>(*p, in);
  for (int c = 0; c < 2; ++c)
  {
    for (int i = 0; i < latency; ++i)
      ASSERT_EQ(out[static_cast<size_t>(c)][static_cast<size_t>(i)], Sample(0)) << c << " " << i;
    for (int i = latency; i < total; ++i)
      ASSERT_EQ(out[static_cast<size_t>(c)][static_cast<size_t>(i)], in[static_cast<size_t>(c)][static_cast<size_t>(i - latency)])
          << "channel " << c << " frame " << i;
  }
  p->releaseResources();
}

TEST(HostTest, PluginBypassNullTestSingle) { BypassNullTest<float>(false); }
TEST(HostTest, PluginBypassNullTestDouble) { BypassNullTest<double>(false); }
TEST(HostTest, HostBypassNullTestSingle) { BypassNullTest<float>(true); }
TEST(HostTest, HostBypassNullTestDouble) { BypassNullTest<double>(true); }

// Side energy (L - R)^2 of the output past the latency, for a master width.
double SideEnergy(float masterNormalized)
{
  auto p = MakeInstance(44100.0, 512);
  p->prepareToPlay(44100.0, 512);
  Automate(*Param(*p, "Master Width"), masterNormalized);
  const int latency = p->getLatencySamples();
  const int total = latency + 44100;
  const auto out = Run<float>(*p, Noise<float>(total, 0.25f, 4));
  double side = 0.0;
  for (int i = latency + 4096; i < total; ++i)
  {
    const double s = out[0][static_cast<size_t>(i)] - out[1][static_cast<size_t>(i)];
    side += s * s;
  }
  p->releaseResources();
  return side;
}

TEST(HostTest, MasterWidth200RaisesTheSideEnergy)
{
  const double at100 = SideEnergy(1.0f / 3.0f);
  const double at200 = SideEnergy(2.0f / 3.0f);
  ASSERT_GT(at100, 0.0);
  const double gainDb = 10.0 * std::log10(at200 / at100);
  ::testing::Test::RecordProperty("side_gain_db", std::to_string(gainDb));
  EXPECT_GT(gainDb, 2.0) << "side energy rose by " << gainDb << " dB";
}

TEST(HostTest, SaveNewInstanceRestoreSaveAgainGivesTheSameBytes)
{
  juce::MemoryBlock first;
  {
    auto p = MakeInstance(48000.0, 256);
    p->prepareToPlay(48000.0, 256);
    Automate(*Param(*p, "Master Width"), 0.8f);
    Automate(*Param(*p, "Output Trim"), 0.25f);
    Automate(*Param(*p, "Mono Mix"), 1.0f);
    Automate(*p->getBypassParameter(), 1.0f);
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    p->processBlock(buffer, midi);
    p->getStateInformation(first);
    p->releaseResources();
  }
  const juce::MemoryBlock component = ComponentState(first);
  ASSERT_EQ(component.getSize(), 92u);
  // JUCE hands values over as floats: 0.8 of 300 arrives as 240 within a float's precision.
  EXPECT_NEAR(StateValue(component, 5), 240.0, 1e-4);
  EXPECT_NEAR(StateValue(component, 8), -3.0, 1e-5);

  auto q = MakeInstance(48000.0, 256);
  q->setStateInformation(first.getData(), static_cast<int>(first.getSize()));
  juce::MemoryBlock second;
  q->getStateInformation(second);
  EXPECT_EQ(first, second);
  // The host's view follows the restored values.
  EXPECT_EQ(Param(*q, "Master Width")->getCurrentValueAsText(), "240");
  EXPECT_EQ(q->getBypassParameter()->getCurrentValueAsText(), "on");
}

} // namespace

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  juce::ScopedJuceInitialiser_GUI juce;
  return RUN_ALL_TESTS();
}
