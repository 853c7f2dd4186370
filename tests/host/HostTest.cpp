// The built bundle in a real host: JUCE's VST3 hosting scans Quorvane.vst3 from disk, makes
// instances and drives them as a JUCE-based DAW would. Checks what such a host shows (name,
// vendor, category, parameters, programs, every value after a program change, latency) and what
// it hears (bypass null test in single and double precision, "Master Width" widening), that a
// saved state restores to the same bytes, and the editor in the host's window on an X server
// (the program runs under scripts/with-xvfb): its pixels against the offscreen rendering, clicks
// and drags through XTest reaching the host as gestures, the corner resizer, and opening and
// closing.
//
// Threads: everything runs on the test's main thread, which is JUCE's message thread; the
// plug-in's process calls come from processBlock on that thread too, and the editor's run loop
// is JUCE's message loop, pumped by the test.

#include "IGraphics.h"
#include "ImageRgb.h"
#include "PluginTestUtil.h"
#include "XTestDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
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
  const juce::StringArray found =
      format.searchPathsForPlugins(juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false, false);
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
  const char* names[] = {"Preset",      "Bypass",     "Bypass",       "20k Width",   "2k Width",
                         "200Hz Width", "20Hz Width", "Master Width", "Width Gains", "Width Limiter",
                         "Output Trim", "Mono Mix",   "UI Scale"};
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

  const char* programs[] = {"Basic",  "MixFixer",   "150%Wider",  "200%Wider",
                            "Yikes!", "VinylBoost", "WideNSolid", "WidenHighs"};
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
      {"Bypass", 1, 0.0f, "Process"},
      {"20k Width", 0, 1.0f, "100"},
      {"2k Width", 0, 0.5f, "50"},
      {"200Hz Width", 0, 0.5f, "50"},
      {"20Hz Width", 0, 0.5f, "50"},
      {"Master Width", 0, 2.0f / 3.0f, "200"},
      {"Width Gains", 0, 1.0f, "Width Adjust"},
      {"Width Limiter", 0, 1.0f, "Mono Safe"},
      {"Output Trim", 0, 0.5f, "0.0"},
      {"Mono Mix", 0, 0.0f, "Stereo"},
      {"UI Scale", 0, 0.33f / 0.83f, "1.00"},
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
      ASSERT_EQ(out[static_cast<size_t>(c)][static_cast<size_t>(i)],
                in[static_cast<size_t>(c)][static_cast<size_t>(i - latency)])
          << "channel " << c << " frame " << i;
  }
  p->releaseResources();
}

TEST(HostTest, PluginBypassNullTestSingle)
{
  BypassNullTest<float>(false);
}
TEST(HostTest, PluginBypassNullTestDouble)
{
  BypassNullTest<double>(false);
}
TEST(HostTest, HostBypassNullTestSingle)
{
  BypassNullTest<float>(true);
}
TEST(HostTest, HostBypassNullTestDouble)
{
  BypassNullTest<double>(true);
}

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

// --- the editor in the host's window

void Pump(int ms)
{
  juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// What the host heard of one parameter: gestures and values, in order ("begin", "value", "end").
class HeardEdits : public juce::AudioProcessorParameter::Listener
{
public:
  explicit HeardEdits(juce::AudioProcessorParameter& p) : mParam(p) { mParam.addListener(this); }
  ~HeardEdits() override { mParam.removeListener(this); }
  void parameterValueChanged(int, float) override { mLog.push_back("value"); }
  void parameterGestureChanged(int, bool starting) override { mLog.push_back(starting ? "begin" : "end"); }
  // Begin, at least one value, end, and nothing outside.
  bool OneGesture() const
  {
    return mLog.size() >= 3 && mLog.front() == "begin" && mLog.back() == "end"
           && std::all_of(mLog.begin() + 1, mLog.end() - 1, [](const std::string& e) { return e == "value"; });
  }
  std::string Text() const
  {
    std::string t;
    for (const std::string& e : mLog)
      t += e + " ";
    return t;
  }
  std::vector<std::string> mLog;

private:
  juce::AudioProcessorParameter& mParam;
};

// A plug-in window as a DAW opens it: the plug-in's editor on the desktop, its view embedded.
class EditorWindow
{
public:
  explicit EditorWindow(juce::AudioPluginInstance& p, bool show = true) : mEditor(p.createEditorIfNeeded())
  {
    if (!mEditor || !show)
      return;
    mEditor->setTopLeftPosition(0, 0);
    mEditor->addToDesktop(0);
    mEditor->setVisible(true);
    Pump(150);
  }
  ~EditorWindow()
  {
    mEditor.reset();
    Pump(20);
  }
  juce::AudioProcessorEditor* Editor() const { return mEditor.get(); }
  // The plug-in's own window inside the host's.
  xcb_window_t PluginWindow(wintest::Display& d) const
  {
    auto* peer = mEditor ? mEditor->getPeer() : nullptr;
    if (!peer)
      return 0;
    return d.FindDescendant(static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(peer->getNativeHandle())),
                            mEditor->getWidth(), mEditor->getHeight());
  }

private:
  std::unique_ptr<juce::AudioProcessorEditor> mEditor;
};

// The editor as the plug-in draws it offscreen at its defaults but for "UI Scale", from the
// bundle's resources: 0xRRGGBB per pixel.
std::vector<uint32_t> OffscreenEditor(int& w, int& h, double uiScale = 1.0)
{
  iplug::igraphics::IGraphics::SetDefaultResourceFolders({BundlePath().toStdString() + "/Contents/Resources"});
  auto plug = plugintest::MakeReady(44100, 512);
  plugintest::SetValue(*plug, kParamUIScale, uiScale);
  iplug::igraphics::IGraphics* g = plug->OpenEditor();
  std::vector<uint32_t> px;
  if (g)
  {
    g->Draw();
    w = g->SurfaceWidth();
    h = g->SurfaceHeight();
    px = qvtest::ImageRgb(*g);
  }
  plug->CloseEditor();
  iplug::igraphics::IGraphics::SetDefaultResourceFolders({});
  return px;
}

void WritePNG(const std::vector<uint32_t>& px, int w, int h, const std::string& name)
{
  const std::string dir = QV_SCREENSHOT_DIR;
  juce::File(dir).createDirectory();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    std::copy_n(px.data() + static_cast<size_t>(y) * static_cast<size_t>(w), w,
                reinterpret_cast<uint32_t*>(data + y * stride));
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, (dir + "/" + name).c_str());
  cairo_surface_destroy(s);
}

class EditorInHostTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(mDisplay.Ok()) << "no X server (the test runs under scripts/with-xvfb)";
    mPlugin = MakeInstance(44100.0, 512);
    mPlugin->prepareToPlay(44100.0, 512);
  }
  void TearDown() override
  {
    if (mPlugin)
      mPlugin->releaseResources();
  }

  void MoveTo(xcb_window_t w, float layoutX, float layoutY, float scale = 1.f)
  {
    mDisplay.MoveTo(w, static_cast<int>(std::lround(layoutX * scale)), static_cast<int>(std::lround(layoutY * scale)));
    Pump(20);
  }
  void Press(bool down)
  {
    mDisplay.Button(1, down);
    Pump(40);
  }

  wintest::Display mDisplay;
  std::unique_ptr<juce::AudioPluginInstance> mPlugin;
};

TEST_F(EditorInHostTest, TheWindowShowsWhatThePlugInDrawsOffscreen)
{
  EditorWindow window(*mPlugin);
  ASSERT_NE(window.Editor(), nullptr);
  EXPECT_EQ(window.Editor()->getWidth(), 600);
  EXPECT_EQ(window.Editor()->getHeight(), 600);
  const xcb_window_t plugWindow = window.PluginWindow(mDisplay);
  ASSERT_NE(plugWindow, 0u) << "the plug-in's window is inside the host's";
  ASSERT_TRUE(mDisplay.IsViewable(plugWindow));

  int w = 0, h = 0;
  const std::vector<uint32_t> offscreen = OffscreenEditor(w, h);
  ASSERT_EQ(w, 600);
  ASSERT_EQ(h, 600);
  const std::vector<uint32_t> shot = mDisplay.Screenshot(plugWindow, 600, 600);
  ASSERT_EQ(shot.size(), offscreen.size());
  WritePNG(shot, 600, 600, "editor-in-host-x1.00.png");
  EXPECT_EQ(qvtest::DifferingPixels(shot, offscreen), 0u)
      << "pixels of the window that differ from the offscreen rendering";
}

TEST_F(EditorInHostTest, ClickAndDragReachTheHostAsGestures)
{
  EditorWindow window(*mPlugin);
  const xcb_window_t plugWindow = window.PluginWindow(mDisplay);
  ASSERT_NE(plugWindow, 0u);

  // "Mono Mix" switch at (384, 534)-(409, 559).
  juce::AudioProcessorParameter* mono = Param(*mPlugin, "Mono Mix");
  ASSERT_NE(mono, nullptr);
  HeardEdits monoHeard(*mono);
  MoveTo(plugWindow, 396.5f, 546.5f);
  Press(true);
  Press(false);
  EXPECT_EQ(mono->getValue(), 1.0f);
  EXPECT_TRUE(monoHeard.OneGesture()) << monoHeard.Text();

  // "20k Width" slider at (331, 46)-(573, 106): dragged 100 pixels to the left.
  juce::AudioProcessorParameter* width = Param(*mPlugin, "20k Width");
  ASSERT_NE(width, nullptr);
  const float before = width->getValue();
  HeardEdits widthHeard(*width);
  MoveTo(plugWindow, 452.f, 76.f);
  Press(true);
  for (int i = 1; i <= 5; ++i)
    MoveTo(plugWindow, 452.f - 20.f * static_cast<float>(i), 76.f);
  Press(false);
  EXPECT_LT(width->getValue(), before - 0.2f);
  EXPECT_TRUE(widthHeard.OneGesture()) << widthHeard.Text();

  // What the host stores is what the editor set.
  juce::MemoryBlock saved;
  mPlugin->getStateInformation(saved);
  const juce::MemoryBlock component = ComponentState(saved);
  EXPECT_EQ(StateValue(component, 9), 1.0);
  EXPECT_NEAR(StateValue(component, 1), 100.0 * width->getValue(), 0.51);

  // And a host change moves the control: the window shows the switch off again.
  Automate(*mono, 0.0f);
  Pump(80);
  const std::vector<uint32_t> shot = mDisplay.Screenshot(plugWindow, 600, 600);
  int w = 0, h = 0;
  const std::vector<uint32_t> offscreen = OffscreenEditor(w, h);
  ASSERT_EQ(shot.size(), offscreen.size());
  size_t differing = 0;
  for (int y = 534; y < 559; ++y)
    for (int x = 384; x < 409; ++x)
      differing += shot[static_cast<size_t>(y * 600 + x)] != offscreen[static_cast<size_t>(y * 600 + x)];
  EXPECT_EQ(differing, 0u) << "the switch shows its default again";
}

// A host that closes the plug-in's window while a slider is being dragged: the gesture the host
// heard begin still ends, once, and a window opened again starts none.
TEST_F(EditorInHostTest, ClosingTheWindowInTheMiddleOfADragEndsItsGesture)
{
  juce::AudioProcessorParameter* width = Param(*mPlugin, "20k Width");
  ASSERT_NE(width, nullptr);
  HeardEdits heard(*width);
  {
    EditorWindow window(*mPlugin);
    const xcb_window_t plugWindow = window.PluginWindow(mDisplay);
    ASSERT_NE(plugWindow, 0u);
    MoveTo(plugWindow, 452.f, 76.f);
    Press(true);
    for (int i = 1; i <= 3; ++i)
      MoveTo(plugWindow, 452.f - 20.f * static_cast<float>(i), 76.f);
  }
  Press(false);
  EXPECT_TRUE(heard.OneGesture()) << heard.Text();

  heard.mLog.clear();
  EditorWindow again(*mPlugin);
  ASSERT_NE(again.PluginWindow(mDisplay), 0u);
  Pump(80);
  EXPECT_TRUE(heard.mLog.empty()) << heard.Text();
}

TEST_F(EditorInHostTest, TheCornerResizesTheHostsWindowAndTheScaleIsKept)
{
  EditorWindow window(*mPlugin);
  xcb_window_t plugWindow = window.PluginWindow(mDisplay);
  ASSERT_NE(plugWindow, 0u);
  MoveTo(plugWindow, 592.f, 592.f);
  Press(true);
  for (int i = 1; i <= 4; ++i)
  {
    const float p = 592.f * (1.f + 0.0625f * static_cast<float>(i));
    MoveTo(plugWindow, p, p);
  }
  Press(false);
  Pump(60);
  EXPECT_EQ(window.Editor()->getWidth(), 750) << "the host was asked to resize";
  EXPECT_EQ(window.Editor()->getHeight(), 750);
  juce::MemoryBlock saved;
  mPlugin->getStateInformation(saved);
  EXPECT_DOUBLE_EQ(StateValue(ComponentState(saved), 10), 1.25) << "\"UI Scale\" after the next idle tick";

  plugWindow = window.PluginWindow(mDisplay);
  ASSERT_NE(plugWindow, 0u);
  const std::vector<uint32_t> shot = mDisplay.Screenshot(plugWindow, 750, 750);
  ASSERT_EQ(shot.size(), 750u * 750u);
  WritePNG(shot, 750, 750, "editor-in-host-x1.25.png");
  int w = 0, h = 0;
  const std::vector<uint32_t> offscreen = OffscreenEditor(w, h, 1.25);
  ASSERT_EQ(w, 750);
  ASSERT_EQ(h, 750);
  ASSERT_EQ(shot.size(), offscreen.size());
  EXPECT_EQ(qvtest::DifferingPixels(shot, offscreen), 0u)
      << "pixels of the window that differ from the offscreen rendering at 1.25";
}

TEST_F(EditorInHostTest, ClosedAndOpenedAHundredTimes)
{
  for (int i = 0; i < 100; ++i)
  {
    EditorWindow window(*mPlugin);
    ASSERT_NE(window.PluginWindow(mDisplay), 0u) << i;
  }
  // Still a working plug-in: it processes and its editor opens again.
  juce::AudioBuffer<float> buffer(2, 512);
  buffer.clear();
  juce::MidiBuffer midi;
  mPlugin->processBlock(buffer, midi);
  EditorWindow window(*mPlugin);
  EXPECT_NE(window.PluginWindow(mDisplay), 0u);
}

TEST_F(EditorInHostTest, AnEditorNeverShownIsDeletedCleanly)
{
  {
    EditorWindow hidden(*mPlugin, false);
    ASSERT_NE(hidden.Editor(), nullptr);
  }
  EditorWindow window(*mPlugin);
  EXPECT_NE(window.PluginWindow(mDisplay), 0u);
}

} // namespace

void InstallHostXErrorHandler();

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  // A DAW's own X code answers X errors of its windows (JUCE installs its handler only in
  // standalone applications; without one, Xlib ends the process at JUCE's first property with a
  // window-manager atom that Xvfb has never seen).
  InstallHostXErrorHandler();
  juce::ScopedJuceInitialiser_GUI juce;
  return RUN_ALL_TESTS();
}
