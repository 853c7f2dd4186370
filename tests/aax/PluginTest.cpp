// The plug-in as an AAX host sees it once initialised: its parameters (identifiers, names, kinds,
// steps, defaults, texts, automation), host changes, the latency and the chunk calls.

#include "FakeAaxHost.h"
#include "PluginIdentity.h"
#include "Quorvane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace aaxtest;

namespace
{

// The one chunk identifier the plug-in reports; the other identifiers the tests use must be
// refused.
constexpr AAX_CTypeID kChunkID = AAX_FourCharCode("QRVN");
// Eleven plug-in parameters at 8 bytes each: Block writes one double per 8 bytes and kDefaults has
// eleven values.
constexpr int kBlockBytes = 88;

// Dereferences without a check, so only for instances whose effect is a Quorvane.
Quorvane& Plug(Instance& instance)
{
  return *instance.As<Quorvane>();
}

// Each double's bit pattern is written low byte first, whatever the machine's order: 1.0 gives 00
// 00 00 00 00 00 F0 3F.
std::vector<std::uint8_t> Block(const std::vector<double>& values)
{
  std::vector<std::uint8_t> bytes(values.size() * 8);
  for (std::size_t i = 0; i < values.size(); ++i)
  {
    std::uint64_t bits;
    std::memcpy(&bits, &values[i], 8);
    for (int b = 0; b < 8; ++b)
      bytes[8 * i + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(bits >> (8 * b));
  }
  return bytes;
}

// A chunk over exactly these bytes (ASan sees any read past them).
struct OwnedChunk
{
  // At least one byte is allocated, so fData is never null even for an empty chunk whose fSize is
  // 0.
  explicit OwnedChunk(std::vector<std::uint8_t> bytes, AAX_CTypeID id = kChunkID)
  : data(new std::uint8_t[bytes.empty() ? 1 : bytes.size()])
  {
    if (!bytes.empty())
      std::memcpy(data.get(), bytes.data(), bytes.size());
    chunk.fChunkID = id;
    chunk.fSize = static_cast<std::int32_t>(bytes.size());
    chunk.fData = data.get();
  }
  std::unique_ptr<std::uint8_t[]> data;
  AAX_SPlugInChunk chunk;
};

// The plug-in's values in its own order, indices 0 to 10, real values rather than normalised; they
// match the defaults in the row table shifted by one, since host index 0 is the master bypass.
const std::vector<double> kDefaults = {0, 100, 100, 90, 0, 100, 1, 1, 0, 0, 1};

// Real values of every plug-in parameter, used to show that a call changed nothing.
std::vector<double> Values(Quorvane& plug)
{
  std::vector<double> values;
  for (int i = 0; i < kNumParams; ++i)
    values.push_back(plug.GetParam(i)->Value());
  return values;
}

} // namespace

TEST(AaxParameters, WhatTheHostSeesAfterInitialisation)
{
  // Host index 0 is the master bypass with an empty identifier; plug-in parameter i appears at
  // host index i + 1 with identifier "i + 1". Defaults are normalised over each range: Master
  // Width 100 in 0 to 300 is 1/3, Output Trim 0 dB in -6 to 6 is 0.5, UI Scale 1.00 in 0.67 to 1.5
  // is 0.33 / 0.83.
  const struct
  {
    const char* id;
    const char* name;
    AAX_EParameterValueType valueType;
    int steps;
    AAX_EParameterType type;
    double defaultNormalized;
    bool automatable;
    const char* defaultText;
  } rows[] = {
      {"", "Master Bypass", AAX_eParameterValueType_Bool, 2, AAX_eParameterType_Discrete, 0, true, "bypass"},
      {"1", "Bypass", AAX_eParameterValueType_Int32, 2, AAX_eParameterType_Discrete, 0, true, "Process"},
      {"2", "20k Width", AAX_eParameterValueType_Float, 128, AAX_eParameterType_Continuous, 1, true, "100"},
      {"3", "2k Width", AAX_eParameterValueType_Float, 128, AAX_eParameterType_Continuous, 1, true, "100"},
      {"4", "200Hz Width", AAX_eParameterValueType_Float, 128, AAX_eParameterType_Continuous, 0.9, true, "90"},
      {"5", "20Hz Width", AAX_eParameterValueType_Float, 128, AAX_eParameterType_Continuous, 0, true, "0"},
      {"6", "Master Width", AAX_eParameterValueType_Float, 128, AAX_eParameterType_Continuous, 1.0 / 3, true, "100 %"},
      {"7", "Width Gains", AAX_eParameterValueType_Int32, 2, AAX_eParameterType_Discrete, 1, true, "Width Adjust"},
      {"8", "Width Limiter", AAX_eParameterValueType_Int32, 2, AAX_eParameterType_Discrete, 1, true, "Mono Safe"},
      {"9", "Output Trim", AAX_eParameterValueType_Float, 128, AAX_eParameterType_Continuous, 0.5, true, "0.0 dB"},
      {"10", "Mono Mix", AAX_eParameterValueType_Int32, 2, AAX_eParameterType_Discrete, 0, true, "Stereo"},
      {"11", "UI Scale", AAX_eParameterValueType_Float, 128, AAX_eParameterType_Continuous, 0.33 / 0.83, false, "1.00"},
  };

  Instance instance;
  AAX_CEffectParameters* effect = instance.Effect();
  // Twelve: the eleven plug-in parameters plus the master bypass.
  ASSERT_EQ(effect->GetNumberOfParameters(), 12);
  for (int i = 0; i < 12; ++i)
  {
    const auto& row = rows[i];
    SCOPED_TRACE(row.name);
    const AAX_CParameter* p = effect->GetParameter(i);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(effect->FindParameter(row.id), p);
    EXPECT_EQ(p->Identifier(), row.id);
    EXPECT_EQ(p->Name(), row.name);
    EXPECT_EQ(p->ValueType(), row.valueType);
    EXPECT_EQ(p->NumberOfSteps(), row.steps);
    EXPECT_EQ(p->Type(), row.type);
    EXPECT_NEAR(p->DefaultNormalizedValue(), row.defaultNormalized, 1e-12);
    // Exact equality: initialisation must leave each host value at its default.
    EXPECT_EQ(p->GetNormalizedValue(), p->DefaultNormalizedValue());
    EXPECT_EQ(p->Automatable(), row.automatable);
    EXPECT_EQ(p->GetValueString(), row.defaultText);
  }
  // One past the end answers null.
  EXPECT_EQ(effect->GetParameter(12), nullptr);

  // Seeded with a non-empty string so the test sees the call write the empty identifier.
  std::string bypassID = "unset";
  ASSERT_EQ(effect->GetMasterBypassParameter(&bypassID), AAX_SUCCESS);
  EXPECT_EQ(bypassID, "");
}

TEST(AaxParameters, TextsAndTheParametersOwnMapping)
{
  Instance instance;
  // Continuous parameters map linearly: "6" at 0.5 of 0 to 300 is 150; "9" at 0.75 of -6 to 6 is
  // 3. A two-state parameter steps: "8" at 0.4 lands on the lower state, 0.
  const struct
  {
    const char* id;
    double normalized;
    double value;
    const char* text;
  } cases[] = {
      {"", 1, 1, "on"},         {"1", 1, 1, "Bypassed"},  {"2", 0.25, 25, "25"},        {"6", 0.5, 150, "150 %"},
      {"6", 1, 300, "300 %"},   {"7", 0, 0, "No adjust"}, {"9", 0, -6, "-6.0 dB"},      {"9", 0.75, 3, "3.0 dB"},
      {"10", 1, 1, "Mono Mix"}, {"11", 1, 1.5, "1.50"},   {"8", 0.4, 0, "No Limiting"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.normalized));
    const AAX_CParameter* p = instance.Effect()->FindParameter(c.id);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->ValueFor(c.normalized), c.value, 1e-12);
    EXPECT_EQ(p->ValueStringFor(c.normalized), c.text);
  }
}

TEST(AaxParameters, HostChangesReachThePlugInAtOnce)
{
  Instance instance;
  Quorvane& plug = Plug(instance);

  // Master Width 0.5 gives 150 %, and the factor is the percentage over 100.
  ASSERT_EQ(instance.Set("6", 0.5), AAX_SUCCESS);
  EXPECT_EQ(plug.GetMasterPercentage(), 150.0f);
  EXPECT_EQ(plug.GetMasterFactor(), 1.5f);

  // A two-state parameter is stepped; the host's parameter shows the stored value.
  ASSERT_EQ(instance.Set("7", 0.3), AAX_SUCCESS);
  // 0.3 is stored as 0, and with Width Gains off every point of the width curve is 1.
  EXPECT_FALSE(plug.GetWidthGains());
  EXPECT_EQ(instance.Effect()->FindParameter("7")->GetNormalizedValue(), 0.0);
  for (int point : {0, 150, 300})
    EXPECT_EQ(plug.GetWidthCurvePoint(point), 1.0f);

  // Output Trim at 1.0 is +6 dB, and 10^(6/20) is about 1.99526.
  ASSERT_EQ(instance.Set("9", 1.0), AAX_SUCCESS);
  EXPECT_NEAR(plug.GetTrimGain(), 1.99526f, 1e-5f);

  // "Master Bypass" is the framework's host bypass, not the plug-in's "Bypass".
  ASSERT_EQ(instance.Set("", 1.0), AAX_SUCCESS);
  EXPECT_TRUE(plug.GetBypassed());
  EXPECT_FALSE(plug.GetBypass());
  // 0.2 turns the host bypass off again.
  ASSERT_EQ(instance.Set("", 0.2), AAX_SUCCESS);
  EXPECT_FALSE(plug.GetBypassed());

  // Identifiers the plug-in does not have change nothing.
  const std::vector<double> before = Values(plug);
  // Identifiers are matched as exact strings: "0" is not the master bypass, "12" is past the end,
  // and "01" and " 1" are not read as 1.
  for (const char* id : {"0", "12", "x", "01", " 1"})
    EXPECT_EQ(instance.Set(id, 1.0), AAX_ERROR_NULL_OBJECT) << id;
  EXPECT_EQ(instance.Set(nullptr, 1.0), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(Values(plug), before);
}

TEST(AaxParameters, NoHostValueBeforeTheFirstBlockGivesTheDefaultsDerivedValues)
{
  Instance instance;
  Quorvane& plug = Plug(instance);
  // With Output Trim at its default 0 dB the gain is 1.
  EXPECT_EQ(plug.GetTrimGain(), 1.0f);
  // Band factors run from the lowest band: 20Hz, 200Hz, 2k and 20k widths of 0, 90, 100 and 100,
  // divided by 100.
  const float factors[] = {0.0f, 0.9f, 1.0f, 1.0f};
  for (int band = 0; band < 4; ++band)
    EXPECT_EQ(plug.GetBandFactor(band), factors[band]);
  EXPECT_EQ(plug.GetMasterFactor(), 1.0f);
  EXPECT_TRUE(plug.GetWidthGains());
  EXPECT_TRUE(plug.GetMonoSafe());
}

TEST(AaxParameters, LatencyGoesToTheHostAtInitialisationByRate)
{
  const struct
  {
    double rate;
    int latency;
  } cases[] = {{22050, 2048}, {44100, 2048}, {48000, 2048}, {88200, 4096}, {96000, 4096}, {192000, 8192}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.rate);
    Instance instance(c.rate);
    EXPECT_EQ(instance.controller.latencies, std::vector<std::int32_t>{c.latency});
    EXPECT_EQ(Plug(instance).GetLatency(), c.latency);
    EXPECT_EQ(Plug(instance).GetSampleRate(), c.rate);
  }

  // A host that cannot say its rate: Initialize fails with its answer and nothing is reset.
  Instance instance(44100.0, false);
  instance.controller.sampleRateResult = AAX_ERROR_NULL_OBJECT;
  // The controller's failing answer is passed back unchanged.
  EXPECT_EQ(instance.Effect()->Initialize(&instance.controller), AAX_ERROR_NULL_OBJECT);
  EXPECT_TRUE(instance.controller.latencies.empty());
  // A null controller answers null object.
  EXPECT_EQ(instance.Effect()->Initialize(nullptr), AAX_ERROR_NULL_OBJECT);
}

// --- chunks ---

TEST(AaxChunks, IdentifiersSizesAndTheStoredBlock)
{
  Instance instance;
  AAX_CEffectParameters* effect = instance.Effect();

  std::int32_t count = -1;
  ASSERT_EQ(effect->GetNumberOfChunks(&count), AAX_SUCCESS);
  EXPECT_EQ(count, 1);

  const struct
  {
    std::int32_t index;
    AAX_Result result;
    AAX_CTypeID id;
  } byIndex[] = {
      {0, AAX_SUCCESS, kChunkID}, {1, AAX_ERROR_INVALID_CHUNK_INDEX, 0}, {-1, AAX_ERROR_INVALID_CHUNK_INDEX, 0}};
  for (const auto& c : byIndex)
  {
    // Seeded so the test sees the call write 0 on failure as well as the ID on success.
    AAX_CTypeID id = 0xDEADBEEF;
    EXPECT_EQ(effect->GetChunkIDFromIndex(c.index, &id), c.result) << c.index;
    EXPECT_EQ(id, c.id) << c.index;
  }

  const struct
  {
    AAX_CTypeID id;
    AAX_Result result;
    std::uint32_t size;
  } bySize[] = {{kChunkID, AAX_SUCCESS, 88},
                {AAX_FourCharCode("Varn"), AAX_ERROR_INVALID_CHUNK_ID, 0},
                {0, AAX_ERROR_INVALID_CHUNK_ID, 0}};
  for (const auto& c : bySize)
  {
    // Seeded so the test sees the failing calls write 0.
    std::uint32_t size = 12345;
    EXPECT_EQ(effect->GetChunkSize(c.id, &size), c.result);
    EXPECT_EQ(size, c.size);
  }

  // A new instance stores the 88 bytes of its defaults, nothing of the host bypass.
  ASSERT_EQ(instance.Set("", 1.0), AAX_SUCCESS);
  // Twelve bytes of room past the 88-byte block, filled with 0xAB so any write past the block
  // shows.
  std::vector<std::uint8_t> room(100, 0xAB);
  AAX_SPlugInChunk chunk{0, static_cast<std::int32_t>(room.size()), room.data()};
  ASSERT_EQ(effect->GetChunk(kChunkID, &chunk), AAX_SUCCESS);
  EXPECT_EQ(chunk.fChunkID, kChunkID);
  ASSERT_EQ(chunk.fSize, kBlockBytes);
  // The master bypass was just set on, yet the block equals kDefaults: only the eleven plug-in
  // parameters are stored.
  EXPECT_EQ(std::vector<std::uint8_t>(room.begin(), room.begin() + kBlockBytes), Block(kDefaults));
  EXPECT_EQ(room[kBlockBytes], 0xAB) << "nothing written past the block";

  // Another identifier, too little room, no chunk: nothing is written.
  std::vector<std::uint8_t> small(87, 0xAB);
  AAX_SPlugInChunk tooSmall{0, 87, small.data()};
  EXPECT_EQ(effect->GetChunk(AAX_FourCharCode("Varn"), &chunk), AAX_ERROR_INVALID_CHUNK_ID);
  // One byte short of the block: refused with null object and the buffer left as it was.
  EXPECT_EQ(effect->GetChunk(kChunkID, &tooSmall), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(small, std::vector<std::uint8_t>(87, 0xAB));
  EXPECT_EQ(effect->GetChunk(kChunkID, nullptr), AAX_ERROR_NULL_OBJECT);
}

TEST(AaxChunks, SetAppliesTheBlockUpdatesTheHostAndCountsTheChange)
{
  Instance instance;
  Quorvane& plug = Plug(instance);
  AAX_CEffectParameters* effect = instance.Effect();
  std::int32_t changes = -1;

  const struct
  {
    const char* label;
    std::vector<std::uint8_t> bytes;
    std::vector<double> expected;
  } cases[] = {
      {"full block",
       Block({1, 55.5, 20, 30, 40, 250, 0, 0, -2.5, 1, 1.25}),
       {1, 55.5, 20, 30, 40, 250, 0, 0, -2.5, 1, 1.25}},
      {"limits and rounding",
       Block({0.6, 100, 100, 100, 100, 500, 0.4, 1, 9, 0, 1}),
       {1, 100, 100, 100, 100, 300, 0, 1, 6, 0, 1}},
      // 40 bytes: parameters 0 to 4 from the chunk, "Master Width" from 0, the rest kept.
      {"40 bytes", Block({0, 10, 20, 30, 40}), {0, 10, 20, 30, 40, 0, 0, 1, 6, 0, 1}},
      {"empty", {}, {0, 10, 20, 30, 40, 0, 0, 1, 6, 0, 1}},
  };
  int expectedChanges = 0;
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.label);
    OwnedChunk owned(c.bytes);
    ASSERT_EQ(effect->SetChunk(kChunkID, &owned.chunk), AAX_SUCCESS);
    // Every accepted SetChunk counts one change, the empty chunk included.
    ++expectedChanges;
    EXPECT_EQ(Values(plug), c.expected);
    // Host index i + 1 must show plug-in parameter i's normalised value after each restore.
    for (int i = 0; i < kNumParams; ++i)
      EXPECT_EQ(effect->GetParameter(i + 1)->GetNormalizedValue(), plug.GetParam(i)->GetNormalized()) << i;
    ASSERT_EQ(effect->GetNumberOfChanges(&changes), AAX_SUCCESS);
    EXPECT_EQ(changes, expectedChanges);
  }
  // "Width Gains" at "No adjust" after the restore: the curve is flat.
  EXPECT_EQ(plug.GetWidthCurvePoint(0), 1.0f);

  // Another identifier or a malformed chunk changes nothing and counts nothing.
  const std::vector<double> before = Values(plug);
  OwnedChunk other(Block({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), AAX_FourCharCode("Varn"));
  EXPECT_EQ(effect->SetChunk(AAX_FourCharCode("Varn"), &other.chunk), AAX_ERROR_INVALID_CHUNK_ID);
  AAX_SPlugInChunk noData{kChunkID, 88, nullptr};
  AAX_SPlugInChunk negative{kChunkID, -8, other.data.get()};
  // No data, a negative size or no chunk at all each answer null object without changing a value
  // or the count.
  EXPECT_EQ(effect->SetChunk(kChunkID, &noData), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(effect->SetChunk(kChunkID, &negative), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(effect->SetChunk(kChunkID, nullptr), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(Values(plug), before);
  ASSERT_EQ(effect->GetNumberOfChanges(&changes), AAX_SUCCESS);
  EXPECT_EQ(changes, expectedChanges);
}

TEST(AaxChunks, CompareWithinTheSinglePrecisionTolerance)
{
  Instance instance;
  AAX_CEffectParameters* effect = instance.Effect();
  // Output Trim at 0.3, so the trim cases compare against a value that is not a range end.
  const std::vector<double> current = {0, 100, 100, 90, 0, 100, 1, 1, 0.3, 0, 1};
  OwnedChunk set(Block(current));
  ASSERT_EQ(effect->SetChunk(kChunkID, &set.chunk), AAX_SUCCESS);

  auto with = [&](int index, double delta) {
    std::vector<double> v = current;
    v[static_cast<std::size_t>(index)] += delta;
    return Block(v);
  };
  // Eight extra bytes after the block: only the first 88 count.
  std::vector<std::uint8_t> longer = Block(current);
  longer.insert(longer.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  // One byte short of the block.
  std::vector<std::uint8_t> shorter = Block(current);
  shorter.pop_back();

  const struct
  {
    const char* label;
    std::vector<std::uint8_t> bytes;
    AAX_CTypeID id;
    bool equal;
  } cases[] = {
      {"same", Block(current), kChunkID, true},
      {"trim 1e-6 off", with(kParamOutputTrim, 1e-6), kChunkID, true},
      {"trim 1e-4 off", with(kParamOutputTrim, 1e-4), kChunkID, false},
      {"trim 1e-4 under", with(kParamOutputTrim, -1e-4), kChunkID, false},
      {"master width 1e-6 off", with(kParamMasterWidth, 1e-6), kChunkID, true},
      {"last parameter off", with(kParamUIScale, 0.01), kChunkID, false},
      {"first parameter off", with(kParamBypass, 1), kChunkID, false},
      {"not a number", with(kParamWidth2k, std::nan("")), kChunkID, false},
      {"longer chunk: its block counts", longer, kChunkID, true},
      // Shorter than the block: not the state; never read past its end.
      {"87 bytes", shorter, kChunkID, false},
      {"8 bytes", Block({0}), kChunkID, false},
      {"empty", {}, kChunkID, false},
      {"other identifier", with(kParamOutputTrim, 3), AAX_FourCharCode("Varn"), true},
      {"other identifier, empty", {}, 0, true},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.label);
    OwnedChunk owned(c.bytes, c.id);
    // Seeded with the opposite answer so the test sees the call write it.
    bool equal = !c.equal;
    ASSERT_EQ(effect->CompareActiveChunk(&owned.chunk, &equal), AAX_SUCCESS);
    EXPECT_EQ(equal, c.equal);
  }
  bool equal = false;
  // A null chunk or a null answer pointer answers null object.
  EXPECT_EQ(effect->CompareActiveChunk(nullptr, &equal), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(effect->CompareActiveChunk(&set.chunk, nullptr), AAX_ERROR_NULL_OBJECT);
}
