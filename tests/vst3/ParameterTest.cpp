// What a VST3 host sees of the parameters, the unit and the factory presets: the parameter list,
// value texts both ways (independent of the process locale), and the extra interfaces.

#include "Vst3Fixtures.h"

#include <gtest/gtest.h>

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <unistd.h>

using namespace qvtest;

namespace
{

// The fixture holds one live instance, and the helpers below read texts and values through its
// IEditController.
class ParameterTest : public InstanceFixture
{
protected:
  IEditController* Ctrl() { return mInstance->Controller(); }

  // Converts a normalized value to the plug-in's text. A failed call is reported here and whatever
  // string results is still returned, so the caller's comparison fails as well.
  std::string Text(ParamID id, ParamValue normalized)
  {
    String128 s{};
    EXPECT_EQ(Ctrl()->getParamStringByValue(id, normalized, s), kResultOk);
    return ToUtf8(s);
  }
  // Parses text into a normalized value. v starts at -1, outside [0, 1], so a call that succeeds
  // without writing v is caught by the caller's comparison.
  ParamValue FromText(ParamID id, const char* text)
  {
    String128 s{};
    ToString128(text, s);
    ParamValue v = -1.0;
    EXPECT_EQ(Ctrl()->getParamValueByString(id, s, v), kResultOk) << text;
    return v;
  }
};

// One expected result of getParameterInfo, in the order the controller lists its parameters.
struct ParamRow
{
  ParamID id;
  const char* title;
  const char* units;
  int32 stepCount;
  int32 flags;
  double defaultNormalized;
};

constexpr int32 kAuto = ParameterInfo::kCanAutomate;
constexpr int32 kList = ParameterInfo::kIsList;

// Thirteen rows: ids 0x10001 and 0x10000 come first, then ids 0 to 10. Defaults are normalized: UI
// Scale's 1.0 on 0.67..1.5 gives (1.0 - 0.67) / 0.83, about 0.398, and 200Hz Width's 0.9 reads as
// "90".
const ParamRow kParamRows[] = {
    {0x10001, "Preset", "", 7, 0x8000, 0.0},
    {0x10000, "Bypass", "", 1, 0x10009, 0.0},
    {0, "Bypass", "", 1, kAuto | kList, 0.0},
    {1, "20k Width", "", 0, kAuto, 1.0},
    {2, "2k Width", "", 0, kAuto, 1.0},
    {3, "200Hz Width", "", 0, kAuto, 0.9},
    {4, "20Hz Width", "", 0, kAuto, 0.0},
    {5, "Master Width", "%", 0, kAuto, 1.0 / 3.0},
    {6, "Width Gains", "", 1, kAuto | kList, 1.0},
    {7, "Width Limiter", "", 1, kAuto | kList, 1.0},
    {8, "Output Trim", "dB", 0, kAuto, 0.5},
    {9, "Mono Mix", "", 1, kAuto | kList, 0.0},
    {10, "UI Scale", "", 0, 0, (1.0 - 0.67) / (1.5 - 0.67)},
};

TEST_F(ParameterTest, ListInOrderWithTheirInformation)
{
  ASSERT_EQ(Ctrl()->getParameterCount(), 13);
  // One index walks both kParamRows and the controller's list, so the rows' order must match the
  // list's order.
  for (int32 i = 0; i < 13; ++i)
  {
    const ParamRow& row = kParamRows[i];
    ParameterInfo info{};
    ASSERT_EQ(Ctrl()->getParameterInfo(i, info), kResultOk);
    SCOPED_TRACE(row.title);
    EXPECT_EQ(info.id, row.id);
    EXPECT_EQ(ToUtf8(info.title), row.title);
    EXPECT_EQ(ToUtf8(info.units), row.units);
    EXPECT_EQ(info.stepCount, row.stepCount);
    EXPECT_EQ(info.flags, row.flags);
    EXPECT_NEAR(info.defaultNormalizedValue, row.defaultNormalized, 1e-12);
    EXPECT_EQ(info.unitId, kRootUnitId);
    // Flags, range and steps agree: the host's current value is the default, within [0, 1].
    EXPECT_DOUBLE_EQ(Ctrl()->getParamNormalized(row.id), info.defaultNormalizedValue);
  }
  ParameterInfo info{};
  // 13 is one past the end and -1 is before the start; both must be refused.
  EXPECT_NE(Ctrl()->getParameterInfo(13, info), kResultOk);
  EXPECT_NE(Ctrl()->getParameterInfo(-1, info), kResultOk);
}

// The rules a validator applies to any plug-in's parameter list.
TEST_F(ParameterTest, FlagsRangesAndStepsAreConsistent)
{
  std::set<ParamID> ids;
  int bypassParams = 0, programParams = 0;
  for (int32 i = 0; i < Ctrl()->getParameterCount(); ++i)
  {
    ParameterInfo info{};
    ASSERT_EQ(Ctrl()->getParameterInfo(i, info), kResultOk);
    SCOPED_TRACE(ToUtf8(info.title));
    // insert's second member is false for an id already seen, which catches duplicates.
    EXPECT_TRUE(ids.insert(info.id).second) << "ids are unique";
    EXPECT_FALSE(ToUtf8(info.title).empty());
    EXPECT_GE(info.stepCount, 0);
    EXPECT_GE(info.defaultNormalizedValue, 0.0);
    EXPECT_LE(info.defaultNormalizedValue, 1.0);
    // No parameter may be both automatable and read-only.
    EXPECT_FALSE((info.flags & ParameterInfo::kCanAutomate) && (info.flags & ParameterInfo::kIsReadOnly));
    if (info.flags & ParameterInfo::kIsList)
    {
      EXPECT_GT(info.stepCount, 0);
    }
    if (info.flags & ParameterInfo::kIsBypass)
    {
      ++bypassParams;
      EXPECT_EQ(info.stepCount, 1);
    }
    if (info.flags & ParameterInfo::kIsProgramChange)
    {
      // The program-change parameter must sit in unit 0's unit and share program list 0's id, with
      // one step fewer than there are programs: 8 presets give stepCount 7.
      ++programParams;
      UnitInfo unit{};
      ASSERT_EQ(mInstance->Units()->getUnitInfo(0, unit), kResultOk);
      EXPECT_EQ(unit.id, info.unitId);
      ProgramListInfo list{};
      ASSERT_EQ(mInstance->Units()->getProgramListInfo(0, list), kResultOk);
      EXPECT_EQ(list.id, static_cast<ProgramListID>(info.id));
      EXPECT_EQ(info.stepCount, list.programCount - 1);
    }
    // A stepped parameter has one distinct text per step, and each step's text reads back to it.
    if (info.stepCount > 0)
    {
      std::set<std::string> texts;
      for (int32 k = 0; k <= info.stepCount; ++k)
      {
        // Steps sit at k / stepCount: for stepCount 7 these are 0, 1/7, ..., 1, eight texts. Each
        // text must parse back to its own position within 1e-9.
        const double n = static_cast<double>(k) / info.stepCount;
        const std::string text = Text(info.id, n);
        texts.insert(text);
        EXPECT_NEAR(FromText(info.id, text.c_str()), n, 1e-9) << text;
      }
      // stepCount + 1 distinct texts means no two steps share a text.
      EXPECT_EQ(texts.size(), static_cast<size_t>(info.stepCount + 1));
    }
  }
  // Exactly one bypass parameter and one program-change parameter may exist.
  EXPECT_EQ(bypassParams, 1);
  EXPECT_EQ(programParams, 1);
}

struct TextRow
{
  ParamID id;
  double normalized;
  const char* text;
};

// Output Trim maps 0..1 to -6..6 dB, so 0.75 gives 3.0. Master Width maps to 0..300, so 0.5 gives
// 150. The preset at 0.5 is 3.5 of 7 steps and reads as index 4, "Yikes!".
const TextRow kTextRows[] = {
    {0, 0.0, "Process"},
    {0, 1.0, "Bypassed"},
    {1, 0.0, "0"},
    {1, 1.0, "100"},
    {3, 0.9, "90"},
    {5, 0.5, "150"},
    {5, 1.0, "300"},
    {6, 0.0, "No adjust"},
    {6, 1.0, "Width Adjust"},
    {7, 0.0, "No Limiting"},
    {7, 1.0, "Mono Safe"},
    {8, 0.0, "-6.0"},
    {8, 0.5, "0.0"},
    {8, 0.75, "3.0"},
    {9, 0.0, "Stereo"},
    {9, 1.0, "Mono Mix"},
    {10, 0.0, "0.67"},
    {10, 1.0, "1.50"},
    {0x10000, 0.0, "off"},
    {0x10000, 1.0, "on"},
    {0x10001, 0.0, "Basic"},
    {0x10001, 0.5, "Yikes!"},
    {0x10001, 1.0, "WidenHighs"},
};

TEST_F(ParameterTest, ValueToText)
{
  for (const TextRow& row : kTextRows)
    EXPECT_EQ(Text(row.id, row.normalized), row.text) << "id " << row.id << " at " << row.normalized;
}

struct ParseRow
{
  ParamID id;
  const char* text;
  double normalized;
};

// Unreadable text ("nonsense", "abc" or empty) parses as 0. Values past the range are limited:
// "500" gives 1 and "-20" gives 0. A unit suffix is accepted: "-3.5 dB" gives (-3.5 + 6) / 12 =
// 2.5 / 12.
const ParseRow kParseRows[] = {
    {0, "Bypassed", 1.0},
    {0, "Process", 0.0},
    {0, "nonsense", 0.0},
    {6, "No adjust", 0.0},
    {5, "200", 2.0 / 3.0},
    {5, "500", 1.0},
    {5, "-20", 0.0},
    {5, "abc", 0.0},
    {5, "", 0.0},
    {8, "-3.5 dB", 2.5 / 12.0},
    {8, "1.5", 7.5 / 12.0},
    {1, "55.5", 0.555},
    {10, "1.0", 0.33 / 0.83},
    {0x10000, "on", 1.0},
    {0x10000, "off", 0.0},
    {0x10001, "Yikes!", 4.0 / 7.0},
};

TEST_F(ParameterTest, TextToValue)
{
  for (const ParseRow& row : kParseRows)
    EXPECT_NEAR(FromText(row.id, row.text), row.normalized, 1e-9) << "id " << row.id << " '" << row.text << "'";
}

TEST_F(ParameterTest, TextRoundTripIsStable)
{
  // Text to value and back to text must give the same text even where the value moves. For
  // example, the preset at 0.5 reads back as 4/7 and still shows "Yikes!".
  for (const ParamRow& row : kParamRows)
    for (double n : {0.0, 0.1, 0.25, 0.5, 0.6, 0.9, 1.0})
    {
      const std::string text = Text(row.id, n);
      EXPECT_EQ(Text(row.id, FromText(row.id, text.c_str())), text) << row.title << " at " << n;
    }
}

TEST_F(ParameterTest, PlainAndNormalized)
{
  // Master Width 0.5 gives 150. Output Trim 0.25 gives -6 + 0.25 * 12 = -3. Bypass 0.7 gives step
  // 1. The preset's 0.5 * 7 = 3.5 gives 4.
  EXPECT_DOUBLE_EQ(Ctrl()->normalizedParamToPlain(5, 0.5), 150.0);
  EXPECT_DOUBLE_EQ(Ctrl()->plainParamToNormalized(5, 150.0), 0.5);
  EXPECT_DOUBLE_EQ(Ctrl()->normalizedParamToPlain(8, 0.25), -3.0);
  EXPECT_DOUBLE_EQ(Ctrl()->normalizedParamToPlain(0, 0.7), 1.0);
  EXPECT_DOUBLE_EQ(Ctrl()->normalizedParamToPlain(0x10001, 0.5), 4.0);
}

// A German locale (decimal comma) compiled into a folder of this process, with glibc's locale
// search path pointed at it; the folder goes when the test ends.
class CommaLocale
{
public:
  // The folder name carries the process id, so test processes running at the same time do not
  // share a folder.
  CommaLocale() : mDir(std::filesystem::temp_directory_path() / ("quorvane-locale-" + std::to_string(getpid())))
  {
    std::filesystem::create_directories(mDir);
    // localedef's result goes unchecked; setlocale below decides whether the locale was made.
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (mDir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    std::system(cmd.c_str());
    // LOCPATH is overwritten for the whole process, so setlocale searches the new folder.
    setenv("LOCPATH", mDir.c_str(), 1);
    mActive = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~CommaLocale()
  {
    // The C locale is restored before LOCPATH goes away. remove_all takes an error_code so a
    // failed removal cannot throw from the destructor.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
  }
  bool Active() const { return mActive; }

private:
  std::filesystem::path mDir;
  bool mActive = false;
};

TEST_F(ParameterTest, TextsDoNotDependOnTheProcessLocale)
{
  CommaLocale locale;
  if (!locale.Active())
    GTEST_SKIP() << "no locale with a decimal comma could be made (localedef from the locales package)";
  // This confirms the C library now formats with a comma, so the checks below really run under it.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");

  EXPECT_EQ(Text(8, 0.75), "3.0");
  EXPECT_EQ(Text(10, 1.0), "1.50");
  EXPECT_NEAR(FromText(8, "1.5"), 7.5 / 12.0, 1e-12);
  // 1.25 on 0.67..1.5 gives (1.25 - 0.67) / 0.83 = 0.58 / 0.83.
  EXPECT_NEAR(FromText(10, "1.25"), 0.58 / 0.83, 1e-12);
  // "150,5" reads as 150, and 150 of 300 is 0.5.
  EXPECT_NEAR(FromText(5, "150,5"), 0.5, 1e-12) << "a comma ends the number wherever the plug-in runs";
}

TEST_F(ParameterTest, UnitAndProgramList)
{
  IUnitInfo* units = mInstance->Units();
  ASSERT_EQ(units->getUnitCount(), 1);
  UnitInfo unit{};
  ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
  EXPECT_EQ(unit.id, kRootUnitId);
  EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
  EXPECT_EQ(ToUtf8(unit.name), "Root");
  // The root unit points at the single program list, whose id is the program-change parameter's
  // id.
  EXPECT_EQ(unit.programListId, 0x10001);

  ASSERT_EQ(units->getProgramListCount(), 1);
  ProgramListInfo list{};
  ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
  EXPECT_EQ(list.id, 0x10001);
  EXPECT_EQ(ToUtf8(list.name), "Factory Presets");
  ASSERT_EQ(list.programCount, 8);

  // Names must match kFactoryPresets in order, and no program reports pitch names.
  for (int32 i = 0; i < 8; ++i)
  {
    String128 name{};
    ASSERT_EQ(units->getProgramName(0x10001, i, name), kResultOk);
    EXPECT_EQ(ToUtf8(name), kFactoryPresets[i].name);
    EXPECT_NE(units->hasProgramPitchNames(0x10001, i), kResultTrue);
  }
  String128 name{};
  // 8 is one past the eight presets, and 0x12345 names no list.
  EXPECT_NE(units->getProgramName(0x10001, 8, name), kResultOk);
  EXPECT_NE(units->getProgramName(0x12345, 0, name), kResultOk);
  EXPECT_NE(units->getUnitInfo(1, unit), kResultOk);
}

TEST_F(ParameterTest, NoMidiOneEditorViewNoSeparateController)
{
  IMidiMapping* midi = nullptr;
  ASSERT_EQ(Ctrl()->queryInterface(IMidiMapping::iid, reinterpret_cast<void**>(&midi)), kResultOk);
  ParamID id = 0;
  // No MIDI controller is mapped to a parameter, so the query answers kResultFalse.
  EXPECT_EQ(midi->getMidiControllerAssignment(0, 0, kCtrlModWheel, id), kResultFalse);
  midi->release();

  ChannelContext::IInfoListener* listener = nullptr;
  ASSERT_EQ(Ctrl()->queryInterface(ChannelContext::IInfoListener::iid, reinterpret_cast<void**>(&listener)), kResultOk);
  // A null list of channel infos is accepted.
  EXPECT_EQ(listener->setChannelContextInfos(nullptr), kResultOk);
  listener->release();

  // The editor's view, one at a time, and nothing for any other name.
  IPlugView* view = Ctrl()->createView(ViewType::kEditor);
  ASSERT_NE(view, nullptr);
  // While the first view lives, a second editor view is refused.
  EXPECT_EQ(Ctrl()->createView(ViewType::kEditor), nullptr);
  EXPECT_EQ(Ctrl()->createView("other"), nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  view->release();

  TUID cid;
  // The component answers for IEditController itself, so it gives no separate controller class id.
  EXPECT_NE(mInstance->Component()->getControllerClassId(cid), kResultOk);
  EXPECT_EQ(mInstance->Component()->getBusCount(kEvent, kInput), 0);
  EXPECT_EQ(mInstance->Component()->getBusCount(kEvent, kOutput), 0);
}

TEST_F(ParameterTest, BadIndicesAndValuesAreRefusedNotFollowed)
{
  String128 s{};
  for (const ParamRow& row : kParamRows)
  {
    // NaN and both infinities are refused for every row.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL})
      EXPECT_EQ(Ctrl()->getParamStringByValue(row.id, bad, s), kInvalidArgument) << row.title;
    // Out-of-range values are limited, not followed past the list of texts.
    EXPECT_EQ(Ctrl()->getParamStringByValue(row.id, -0.5, s), kResultOk) << row.title;
    EXPECT_EQ(ToUtf8(s), Text(row.id, 0.0));
    EXPECT_EQ(Ctrl()->getParamStringByValue(row.id, 7.0, s), kResultOk) << row.title;
    EXPECT_EQ(ToUtf8(s), Text(row.id, 1.0));
    ParamValue v = 0;
    // A null string is refused.
    EXPECT_EQ(Ctrl()->getParamValueByString(row.id, nullptr, v), kInvalidArgument);
    // Conversions must stay finite and within [0, 1] even for NaN and 1e300.
    const double plain = Ctrl()->normalizedParamToPlain(row.id, std::nan(""));
    EXPECT_TRUE(std::isfinite(plain));
    const double n = Ctrl()->plainParamToNormalized(row.id, 1e300);
    EXPECT_TRUE(n >= 0.0 && n <= 1.0) << row.title;
  }
  // An id not in the list is refused.
  EXPECT_EQ(Ctrl()->getParamStringByValue(0x4242, 0.5, s), kInvalidArgument);

  IUnitInfo* units = mInstance->Units();
  UnitInfo unit{};
  // Only unit 0 exists, so -1, 1 and 99 are refused.
  for (int32 bad : {-1, 1, 99})
    EXPECT_NE(units->getUnitInfo(bad, unit), kResultOk);
  ProgramListInfo list{};
  for (int32 bad : {-1, 1})
    EXPECT_NE(units->getProgramListInfo(bad, list), kResultOk);
  // -1, 8 and 1000 fall outside the eight presets, and each of the three program queries must
  // refuse them.
  for (int32 bad : {-1, 8, 1000})
  {
    EXPECT_NE(units->getProgramInfo(0x10001, bad, "name", s), kResultOk);
    EXPECT_NE(units->getProgramPitchName(0x10001, bad, 60, s), kResultOk);
    EXPECT_NE(units->getProgramName(0x10001, bad, s), kResultOk);
  }
}

TEST_F(ParameterTest, ControllerSideValuesAreLimitedAndNonFiniteRefused)
{
  // 2.0 is accepted but limited to 1.0. The NaN is refused and leaves the value at 1.0.
  EXPECT_EQ(Ctrl()->setParamNormalized(5, 2.0), kResultOk);
  EXPECT_DOUBLE_EQ(Ctrl()->getParamNormalized(5), 1.0);
  EXPECT_NE(Ctrl()->setParamNormalized(5, std::nan("")), kResultOk);
  EXPECT_DOUBLE_EQ(Ctrl()->getParamNormalized(5), 1.0);
  // An unknown id is refused.
  EXPECT_NE(Ctrl()->setParamNormalized(0x12345, 0.5), kResultOk);
}

} // namespace
