// The effect's description as an AAX host records it: the exact calls and values of
// DescribeAaxPlugin, its failure paths and their reports, the registration entry's answers and
// log lines, the name walk, the setup-info record and the framework's static describe.

#include "AAX_CEffectGUI_IPLUG.h"
#include "AAX_Exception.h"
#include "AaxDescription.h"
#include "FakeAaxHost.h"
#include "Quorvane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace aaxtest;

namespace
{

// Tests, against fakes, how the effect describes itself to an AAX host. FakeCollection logs each
// descriptor call as one string, so a whole description can be compared with a list built by Prop
// and Field. Its log.failures names a call, which occurrence of it and how it fails (a result, a
// null object or a thrown exception). A FakeHostServices made first collects the check reports and
// trace lines; without one, AAX_CHostServices::Get() is null. Each case makes fresh fakes, so
// nothing carries over between cases.
std::string Prop(int number, std::int64_t value)
{
  return "AddProperty " + std::to_string(number) + " " + std::to_string(static_cast<AAX_CPropertyValue>(value));
}

// Builds the logged text of a call on a field index: "call field", then a space and rest only when
// rest is not empty. Field("AddMIDINode", f, "3 Transport 65535") gives "AddMIDINode f 3 Transport
// 65535"; an empty rest leaves no trailing space.
std::string Field(const char* call, AAX_CFieldIndex field, const std::string& rest = "")
{
  return std::string(call) + " " + std::to_string(field) + (rest.empty() ? "" : " " + rest);
}

// Every call of a successful description, in order.
std::vector<std::string> ExpectedCalls()
{
  // Both names come from the two lines of aaxdescription::EffectNames(), each as an AddName and
  // AddPackageName pair. The ten AddProperty lines are every property of the one component, which
  // is why the first test expects props.size() to be 10. Maker name and package version are always
  // the last two calls, as the failure test relies on.
  return {
      "NewDescriptor",
      "AddName Quorvane",
      "AddPackageName Quorvane",
      "AddName Quorvane",
      "AddPackageName Quorvane",
      "AddCategory 512",
      "NewComponentDescriptor",
      Field("AddAudioIn", QV_AAX_FIELD(mAudioInputs)),
      Field("AddAudioOut", QV_AAX_FIELD(mAudioOutputs)),
      Field("AddAudioBufferLength", QV_AAX_FIELD(mNumSamples)),
      Field("AddMIDINode", QV_AAX_FIELD(mTransportNode), "3 Transport 65535"),
      Field("AddPrivateData", QV_AAX_FIELD(mPrivateData), std::to_string(sizeof(iplug::AAX_SIPlugPrivateData))),
      "NewPropertyMap",
      Prop(56, 0),
      Prop(51, 0x00010002),
      Prop(52, 0x00010002),
      Prop(60, 1),
      Prop(300, 1),
      Prop(306, 1),
      Prop(11, 0x5661726E), // Varn
      Prop(12, 0x5152564E), // QRVN
      Prop(13, 0x49454631), // IEF1
      Prop(14, 0x49454131), // IEA1
      "AddProcessProc_Native",
      "AddComponent",
      "AddProcPtr 0",
      "AddProcPtr 1",
      "AddEffect com.Varnhollow.aax.Quorvane",
      "SetManufacturerName Varn",
      "SetPackageVersion 65536",
  };
}

// Exact match of a whole logged line, so a call logged with other values does not count.
bool Contains(const std::vector<std::string>& calls, const std::string& call)
{
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Stops at a wrong count instead of reading the entries. Each report is expected to come from an
// "err == AAX_SUCCESS" check in AaxDescription.cpp, with flags 1.
void ExpectCheckReports(const FakeHostServices& services, std::size_t count)
{
  ASSERT_EQ(services.asserts.size(), count);
  for (const auto& report : services.asserts)
  {
    EXPECT_EQ(report.note, "err == AAX_SUCCESS");
    EXPECT_EQ(report.flags, 1);
    EXPECT_TRUE(report.file.ends_with("AaxDescription.cpp")) << report.file;
    EXPECT_GT(report.line, 0);
  }
}

} // namespace

// With no failure injected, the log equals ExpectedCalls() line for line, and no report or trace
// is produced.
TEST(Description, EveryCallInOrderWithItsValues)
{
  FakeHostServices services;
  FakeCollection collection;
  ASSERT_EQ(DescribeAaxPlugin(&collection), AAX_SUCCESS);
  EXPECT_EQ(collection.log.calls, ExpectedCalls());
  EXPECT_TRUE(services.asserts.empty());
  EXPECT_TRUE(services.traces.empty());

  // Present and absent properties of the one component; the latency stated is 0 although an
  // instance reports half its FFT size once reset.
  FakeEffectDescriptor* effect = DescribedEffect(collection);
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->components.size(), 1u);
  FakeComponentDescriptor* component = effect->components[0];
  ASSERT_NE(component->renderProperties, nullptr);
  const auto& props = component->renderProperties->properties;
  // These five show up only when the setup record asks for them, as in the last test of this file;
  // the default record asks for none.
  for (int number : {151, 90, 91, 116, 304})
    EXPECT_EQ(props.count(number), 0u) << number;
  EXPECT_EQ(props.size(), 10u);
  EXPECT_EQ(props.at(56), 0);
  EXPECT_EQ(component->renderProc, &iplug::AAX_CIPlugParameters::StaticRenderAudio);
}

// Procedure 0 makes the effect parameters, which must be a Quorvane; procedure 1 makes the
// editor's GUI object. The GUI object has no effect parameters when it is made, because the host
// ties the two together later. The unique_ptrs delete both at the end.
TEST(Description, RegisteredProceduresMakeTheEffectAndAnUntiedEditor)
{
  FakeCollection collection;
  ASSERT_EQ(DescribeAaxPlugin(&collection), AAX_SUCCESS);
  FakeEffectDescriptor* effect = DescribedEffect(collection);
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->procs.size(), 2u);

  auto createEffect = reinterpret_cast<AAX_CEffectParameters* (*)()>(effect->procs.at(0));
  std::unique_ptr<AAX_CEffectParameters> made(createEffect());
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<Quorvane*>(made.get()), nullptr);

  auto createGUI = reinterpret_cast<AAX_CEffectGUI* (*)()>(effect->procs.at(1));
  std::unique_ptr<AAX_CEffectGUI> gui(createGUI());
  ASSERT_NE(dynamic_cast<iplug::AAX_CEffectGUI_IPLUG*>(gui.get()), nullptr);
  EXPECT_EQ(gui->GetEffectParameters(), nullptr);
}

// One injected failure set. result is the folded result the description returns, effectAdded says
// whether the AddEffect call shows up in the log, and checkReports is how many failed checks get
// reported.
struct FailureCase
{
  const char* label;
  std::vector<Failure> failures;
  AAX_Result result;
  bool effectAdded;
  std::size_t checkReports;
};

TEST(Description, FailedHostCallsAreFoldedReportedAndStillSetMakerAndVersion)
{
  constexpr AAX_Result kA = AAX_ERROR_NULL_OBJECT;
  constexpr AAX_Result kB = AAX_ERROR_INVALID_CHUNK_ID;
  // Results of failed calls are combined with bitwise OR, so a failed name and a failed category
  // give kA | kB, not just one of them.
  const FailureCase cases[] = {
      // A failed name or category: the component's check and the final check both report.
      {"first name", {{"AddName", 1, Failure::Result, kA}}, kA, false, 2},
      {"second name", {{"AddName", 2, Failure::Result, kB}}, kB, false, 2},
      {"category", {{"AddCategory", 1, Failure::Result, kB}}, kB, false, 2},
      {"name and category",
       {{"AddName", 1, Failure::Result, kA}, {"AddCategory", 1, Failure::Result, kB}},
       kA | kB,
       false,
       2},
      // A failed procedure: only the final check.
      {"GUI procedure", {{"AddProcPtr", 2, Failure::Result, kA}}, kA, false, 1},
      {"adding the effect", {{"AddEffect", 1, Failure::Result, kB}}, kB, true, 1},
      // Results that are ignored.
      {"package name", {{"AddPackageName", 0, Failure::Result, kA}}, AAX_SUCCESS, true, 0},
      {"maker and version",
       {{"SetManufacturerName", 1, Failure::Result, kA}, {"SetPackageVersion", 1, Failure::Result, kB}},
       AAX_SUCCESS,
       true,
       0},
  };
  for (const FailureCase& c : cases)
  {
    SCOPED_TRACE(c.label);
    FakeHostServices services;
    FakeCollection collection;
    collection.log.failures = c.failures;
    EXPECT_EQ(DescribeAaxPlugin(&collection), c.result);
    const auto& calls = collection.log.calls;
    EXPECT_EQ(Contains(calls, "AddEffect com.Varnhollow.aax.Quorvane"), c.effectAdded);
    // An effect is only recorded when AddEffect was called and the whole description succeeded. In
    // "adding the effect" the call is logged but fails, so none is recorded.
    EXPECT_EQ(DescribedEffect(collection) != nullptr, c.effectAdded && c.result == AAX_SUCCESS);
    // The remaining steps ran: both names, the component, both procedures; maker and version last.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AddName Quorvane"), 2);
    EXPECT_TRUE(Contains(calls, "AddComponent"));
    EXPECT_TRUE(Contains(calls, "AddProcPtr 1"));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "SetManufacturerName Varn");
    EXPECT_EQ(calls.back(), "SetPackageVersion 65536");
    ExpectCheckReports(services, c.checkReports);
  }
}

// A null descriptor ends the description at its first call with AAX_ERROR_NULL_OBJECT, before any
// check could report.
TEST(Description, NoDescriptorDescribesNothing)
{
  FakeHostServices services;
  FakeCollection collection;
  collection.log.failures = {{"NewDescriptor", 1, Failure::Null}};
  EXPECT_EQ(DescribeAaxPlugin(&collection), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(collection.log.calls, std::vector<std::string>{"NewDescriptor"});
  EXPECT_TRUE(services.asserts.empty());
}

// With no host services, the failed check has nowhere to report, but the failed result is still
// returned.
TEST(Description, WithoutHostServicesNothingIsReportedAndTheResultStands)
{
  ASSERT_EQ(AAX_CHostServices::Get(), nullptr);
  FakeCollection collection;
  collection.log.failures = {{"AddCategory", 1, Failure::Result, AAX_ERROR_NULL_OBJECT}};
  EXPECT_EQ(DescribeAaxPlugin(&collection), AAX_ERROR_NULL_OBJECT);
}

// Failures inside the framework's static describe are not folded: AAX_CheckedResult throws
// AAX::Exception::ResultError out of DescribeAaxPlugin. -20999 is a result with no name, and the
// AddProperty case fails on that call's fourth occurrence.
TEST(Description, AFailedCallInsideTheStaticDescribeThrowsAndEndsTheDescription)
{
  const struct
  {
    Failure failure;
    AAX_Result result;
  } cases[] = {
      {{"NewComponentDescriptor", 1, Failure::Null}, AAX_ERROR_NULL_OBJECT},
      {{"AddAudioIn", 1, Failure::Result, -20999}, -20999},
      {{"AddMIDINode", 1, Failure::Result, AAX_ERROR_INVALID_CHUNK_ID}, AAX_ERROR_INVALID_CHUNK_ID},
      {{"NewPropertyMap", 1, Failure::Null}, AAX_ERROR_NULL_OBJECT},
      {{"AddProperty", 4, Failure::Result, AAX_ERROR_NULL_OBJECT}, AAX_ERROR_NULL_OBJECT},
      {{"AddProcessProc_Native", 1, Failure::Result, AAX_ERROR_NULL_OBJECT}, AAX_ERROR_NULL_OBJECT},
      {{"AddComponent", 1, Failure::Result, AAX_ERROR_INVALID_CHUNK_INDEX}, AAX_ERROR_INVALID_CHUNK_INDEX},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.failure.call);
    // The expected trace text is built by the same exception type, so named and unnamed results
    // are both covered.
    const std::string text = AAX::Exception::ResultError(c.result).what();
    FakeHostServices services;
    FakeCollection collection;
    collection.log.failures = {c.failure};
    try
    {
      DescribeAaxPlugin(&collection);
      ADD_FAILURE() << "no exception";
    }
    catch (const AAX::Exception::ResultError& e)
    {
      EXPECT_EQ(e.Result(), c.result);
    }
    // Nothing after the failed call: no procedures, no effect, no maker or version.
    EXPECT_TRUE(collection.log.calls.back().starts_with(c.failure.call)) << collection.log.calls.back();
    EXPECT_FALSE(Contains(collection.log.calls, "SetPackageVersion 65536"));
    EXPECT_TRUE(services.asserts.empty());
    EXPECT_EQ(services.traces, std::vector<std::string>{"AAX_CheckedResult - throwing " + text});
  }
}

// AAXRegisterPlugin catches whatever the description throws. A ResultError becomes its own result;
// a standard exception or any other exception becomes AAX_ERROR_UNKNOWN_EXCEPTION. Each one leaves
// an "exception caught" trace, and a ResultError is preceded by the throwing trace.
TEST(Registration, AnswersTheHostAndLogsWhatWentWrong)
{
  const struct
  {
    const char* label;
    std::vector<Failure> failures;
    AAX_Result result;
    std::vector<std::string> traces;
  } cases[] = {
      {"success", {}, AAX_SUCCESS, {}},
      {"a failed result",
       {{"AddEffect", 1, Failure::Result, AAX_ERROR_INVALID_CHUNK_ID}},
       AAX_ERROR_INVALID_CHUNK_ID,
       {"AAX_CheckedResult - throwing AAX_ERROR_INVALID_CHUNK_ID (-20007)",
        "AAXRegisterPlugin exception caught: AAX_ERROR_INVALID_CHUNK_ID (-20007)"}},
      {"a result without a name",
       {{"AddName", 1, Failure::Result, -20999}},
       -20999,
       {"AAX_CheckedResult - throwing -20999", "AAXRegisterPlugin exception caught: -20999"}},
      {"the static describe throws",
       {{"AddProperty", 1, Failure::Result, AAX_ERROR_NULL_OBJECT}},
       AAX_ERROR_NULL_OBJECT,
       {"AAX_CheckedResult - throwing AAX_ERROR_NULL_OBJECT (-20004)",
        "AAXRegisterPlugin exception caught: AAX_ERROR_NULL_OBJECT (-20004)"}},
      {"a standard exception",
       {{"AddName", 1, Failure::ThrowStd}},
       AAX_ERROR_UNKNOWN_EXCEPTION,
       {"AAXRegisterPlugin exception caught: host gone"}},
      {"another exception",
       {{"AddCategory", 1, Failure::ThrowOther}},
       AAX_ERROR_UNKNOWN_EXCEPTION,
       {"AAXRegisterPlugin exception caught: unknown"}},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.label);
    FakeHostServices services;
    FakeCollection collection;
    collection.log.failures = c.failures;
    EXPECT_EQ(AAXRegisterPlugin(&collection, DescribeAaxPlugin), c.result);
    EXPECT_EQ(services.traces, c.traces);
  }

  // A null collection returns AAX_ERROR_NULL_OBJECT at once and traces nothing.
  FakeHostServices services;
  EXPECT_EQ(AAXRegisterPlugin(nullptr, DescribeAaxPlugin), AAX_ERROR_NULL_OBJECT);
  EXPECT_TRUE(services.traces.empty());
}

// Names are read line by line and the walk stops at the first empty line. So "\nQuorvane" adds
// nothing, "A\n\nB" adds only A, a trailing newline adds nothing, and every name found gives an
// AddName then an AddPackageName.
TEST(Description, NameWalk)
{
  const struct
  {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"Quorvane\nQuorvane", {"Quorvane", "Quorvane"}},
      {"\nQuorvane", {}},
      {"Quorvane\n", {"Quorvane"}},
      {"A\n\nB", {"A"}},
      {"Long name\nShort\nS", {"Long name", "Short", "S"}},
      {"", {}},
  };
  EXPECT_EQ(aaxdescription::EffectNames(), "Quorvane\nQuorvane");
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.text);
    FakeCollection collection;
    AAX_IEffectDescriptor* descriptor = collection.NewDescriptor();
    // Drops the NewDescriptor line so that only the name calls are compared.
    collection.log.calls.clear();
    EXPECT_EQ(aaxdescription::AddEffectNames(&collection, descriptor, c.text), AAX_SUCCESS);
    std::vector<std::string> expected;
    for (const std::string& name : c.names)
    {
      expected.push_back("AddName " + name);
      expected.push_back("AddPackageName " + name);
    }
    EXPECT_EQ(collection.log.calls, expected);
  }
}

// Each layout string parses to exactly one configuration. FillAaxSetupInfo turns its channel
// counts into stem formats: 2 gives stereo, 1 gives mono, and 0 or 6 give none. The ".1.1" part of
// "2-2.1.1" gives two aux output stems. The two ids passed in come back unchanged, and the latency
// is 0.
TEST(Description, SetupInfoForAConfiguration)
{
  const struct
  {
    const char* layout;
    AAX_EStemFormat in, out;
    int auxStems;
  } cases[] = {
      {"2-2", AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo, 0},
      {"1-1", AAX_eStemFormat_Mono, AAX_eStemFormat_Mono, 0},
      {"1-2", AAX_eStemFormat_Mono, AAX_eStemFormat_Stereo, 0},
      {"0-2", AAX_eStemFormat_None, AAX_eStemFormat_Stereo, 0},
      {"6-6", AAX_eStemFormat_None, AAX_eStemFormat_None, 0},
      {"2-2.1.1", AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo, 2},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.layout);
    std::vector<iplug::IOConfig> configs;
    int a = 0, b = 0, d = 0, e = 0;
    ASSERT_EQ(iplug::IPlugProcessor::ParseChannelIOStr(c.layout, configs, a, b, d, e), 1);
    iplug::AAX_SIPlugSetupInfo info;
    FillAaxSetupInfo(0, configs[0], 0x11111111, 0x22222222, info);
    EXPECT_EQ(info.mInputStemFormat, c.in);
    EXPECT_EQ(info.mOutputStemFormat, c.out);
    EXPECT_EQ(info.mNumAuxOutputStems, c.auxStems);
    EXPECT_EQ(info.mManufacturerID, AAX_FourCharCode("Varn"));
    EXPECT_EQ(info.mProductID, AAX_FourCharCode("QRVN"));
    EXPECT_EQ(info.mPluginID, 0x11111111u);
    EXPECT_EQ(info.mAudiosuiteID, 0x22222222u);
    EXPECT_TRUE(info.mCanBypass);
    EXPECT_FALSE(info.mNeedsInputMIDI);
    EXPECT_FALSE(info.mNeedsOutputMIDI);
    EXPECT_STREQ(info.mInputMIDINodeName, "Quorvane Midi");
    EXPECT_STREQ(info.mOutputMIDINodeName, "Quorvane Midi");
    EXPECT_EQ(info.mInputMIDIChannelMask, 1u);
    EXPECT_EQ(info.mOutputMIDIChannelMask, 1u);
    EXPECT_TRUE(info.mNeedsTransport);
    EXPECT_EQ(info.mLatency, 0);
    // The framework's defaults stay.
    EXPECT_FALSE(info.mNeedsGlobalMIDI);
    EXPECT_STREQ(info.mGlobalMIDINodeName, "GlobalMIDI");
    EXPECT_EQ(info.mGlobalMIDIEventMask, 0xFFFFu);
    EXPECT_EQ(info.mNumAdditionalInputMIDINodes, 0);
    EXPECT_STREQ(info.mTransportNodeName, "Transport");
    EXPECT_EQ(info.mNumMeters, 0);
    EXPECT_EQ(info.mHybridInputStemFormat, AAX_eStemFormat_None);
    EXPECT_EQ(info.mHybridOutputStemFormat, AAX_eStemFormat_None);
    EXPECT_FALSE(info.mUseHostGeneratedGUI);
    EXPECT_FALSE(info.mWantsSideChain);
    EXPECT_TRUE(info.mMultiMonoSupport);
  }
  // A configuration index with no configuration array maps to no stem format.
  EXPECT_EQ(iplug::GetAPIBusTypeForChannelIOConfig(0, iplug::kInput, 0, nullptr), AAX_eStemFormat_None);
}

// A record asking for every feature checks that the static describe honours each one. The forty
// extra input MIDI nodes are cut to fifteen, so eighteen MIDI nodes are added in all.
TEST(Description, StaticDescribeOfARecordThatWantsEverything)
{
  static const AAX_CTypeID meters[] = {1, 2, 3};
  iplug::AAX_SIPlugSetupInfo info;
  info.mNeedsGlobalMIDI = true;
  info.mNeedsInputMIDI = true;
  info.mNumAdditionalInputMIDINodes = 40; // more than allowed: 15
  info.mNeedsOutputMIDI = true;
  info.mNumMeters = 3;
  info.mMeterIDs = meters;
  info.mNumAuxOutputStems = 2;
  info.mAuxOutputStemNames[0] = "Aux A";
  info.mAuxOutputStemNames[1] = "Aux B";
  info.mAuxOutputStemFormats[0] = AAX_eStemFormat_Stereo;
  info.mHybridInputStemFormat = AAX_eStemFormat_Stereo;
  info.mUseHostGeneratedGUI = true;
  info.mWantsSideChain = true;
  info.mMultiMonoSupport = false;
  info.mCanBypass = false;
  info.mLatency = 64;
  info.mOutputStemFormat = AAX_eStemFormat_Stereo;

  FakeCollection collection;
  AAX_IEffectDescriptor* descriptor = collection.NewDescriptor();
  ASSERT_EQ(iplug::AAX_CIPlugParameters::StaticDescribe(descriptor, info), AAX_SUCCESS);
  const auto& calls = collection.log.calls;
  EXPECT_EQ(
      std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.starts_with("AddMIDINode"); }),
      1 + 15 + 1 + 1);
  EXPECT_TRUE(Contains(calls, Field("AddMIDINode", QV_AAX_FIELD(mGlobalNode), "2 GlobalMIDI 65535")));
  EXPECT_TRUE(Contains(calls, Field("AddSideChainIn", QV_AAX_FIELD(mSideChainP))));
  EXPECT_TRUE(Contains(calls, Field("AddMeters", QV_AAX_FIELD(mMeters), "3")));
  // Aux stems start after the stereo output: pins 2 and 4.
  EXPECT_TRUE(Contains(calls, "AddAuxOutputStem 2 65538 Aux A"));
  EXPECT_TRUE(Contains(calls, "AddAuxOutputStem 4 1 Aux B"));
  // Property 56 carries mLatency, 64 here against 0 in the effect's own record, and property 60
  // follows mCanBypass, which is now false.
  const auto& props = static_cast<FakeEffectDescriptor*>(descriptor)->components.at(0)->renderProperties->properties;
  EXPECT_EQ(props.at(56), 64);
  EXPECT_EQ(props.at(60), 0);
  EXPECT_EQ(props.at(91), static_cast<AAX_CPropertyValue>(AAX_eStemFormat_Stereo));
  EXPECT_EQ(props.at(90), static_cast<AAX_CPropertyValue>(AAX_eStemFormat_None));
  EXPECT_EQ(props.at(151), 1);
  EXPECT_EQ(props.at(116), 1);
  EXPECT_EQ(props.at(304), 0);
  EXPECT_EQ(props.count(306), 0u) << "no transport wanted";
  EXPECT_EQ(props.count(14), 0u) << "AudioSuite identifier 'none'";
}
