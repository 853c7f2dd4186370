#pragma once

// Records the framework passes around: the plug-in configuration, the per-instance creation
// record and the byte chunk that holds stored states and presets.
// Threads: Config and InstanceInfo are read only after construction. An IByteChunk belongs to the
// thread that fills or reads it; it allocates, so it is never used on the audio thread.

#include "IPlugConstants.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace iplug
{

// Packs a four-character code so that its first character lands in the most significant byte.
constexpr int FourCharCode(const char (&code)[5])
{
  return static_cast<int>((static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24)
                          | (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16)
                          | (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8)
                          | static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}

// Configuration a plug-in class hands to its framework base.
struct Config
{
  int nParams = 0;
  int nPresets = 0;
  const char* channelIOStr = "2-2";
  const char* pluginName = "";
  const char* productName = "";
  const char* mfrName = "";
  int vendorVersion = 0; // major << 16 | minor << 8 | bugfix
  int uniqueID = 0;      // four-character product code
  int mfrID = 0;         // four-character maker code
  int latency = 0;       // samples reported until the plug-in sets its own
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = false; // false: the stored state is the parameter values
  int plugType = 0;            // 0 effect
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  bool plugHostResize = false;
  int plugMinWidth = 0;
  int plugMaxWidth = 0;
  int plugMinHeight = 0;
  int plugMaxHeight = 0;
  const char* bundleID = "";
  // Folder under the user's Music folder where the editor's files are also sought
  // (~/Music/<sub-path>/Resources); empty for none.
  const char* sharedResourcesSubPath = "";
};

// Per-instance creation record. Hosts on this platform need nothing in it; it is passed through.
struct InstanceInfo
{
};

// One bus of a channel configuration (its direction is the list it is in).
struct IBusInfo
{
  int mNChans = 0;
};

// One channel configuration: its input buses and its output buses, in order. "2.1-2" has two
// input buses (2 and 1 channels) and one output bus (2 channels); a side of "0" has no bus.
struct IOConfig
{
  std::vector<IBusInfo> mBusInfo[2];

  void AddBusInfo(ERoute direction, int nChans) { mBusInfo[direction].push_back({nChans}); }
  int NBuses(ERoute direction) const { return static_cast<int>(mBusInfo[direction].size()); }
  // Channels on bus busIdx, 0 for a bus that does not exist.
  int NChansOnBusSAFE(ERoute direction, int busIdx) const
  {
    return busIdx >= 0 && busIdx < NBuses(direction) ? mBusInfo[direction][static_cast<std::size_t>(busIdx)].mNChans
                                                     : 0;
  }
  int GetTotalNChannels(ERoute direction) const
  {
    int total = 0;
    for (const IBusInfo& bus : mBusInfo[direction])
      total += bus.mNChans;
    return total;
  }
};

// Growable byte buffer for stored states and presets. Numbers are written least significant
// byte first whatever the machine.
class IByteChunk
{
public:
  IByteChunk() = default;

  int Size() const { return static_cast<int>(mBytes.size()); }
  const std::uint8_t* GetData() const { return mBytes.data(); }
  std::uint8_t* GetData() { return mBytes.data(); }
  void Clear() { mBytes.clear(); }
  void Resize(int size) { mBytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0u); }

  // Appends raw bytes; returns the new size.
  int PutBytes(const void* pData, int size)
  {
    if (pData == nullptr || size <= 0)
      return Size();
    const std::size_t oldSize = mBytes.size();
    mBytes.resize(oldSize + static_cast<std::size_t>(size));
    std::memcpy(mBytes.data() + oldSize, pData, static_cast<std::size_t>(size));
    return Size();
  }

  int PutDouble(double value)
  {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i)
      b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return PutBytes(b, 8);
  }

  int PutInt32(std::int32_t value)
  {
    const auto u = static_cast<std::uint32_t>(value);
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i)
      b[i] = static_cast<std::uint8_t>(u >> (8 * i));
    return PutBytes(b, 4);
  }

  // Reads 8 bytes at startPos; returns the position after them, or -1 when fewer are left
  // (value is then untouched).
  int GetDouble(double& value, int startPos) const
  {
    if (startPos < 0 || startPos > Size() - 8)
      return -1;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
      bits |= static_cast<std::uint64_t>(mBytes[static_cast<std::size_t>(startPos + i)]) << (8 * i);
    std::memcpy(&value, &bits, sizeof value);
    return startPos + 8;
  }

  int GetInt32(std::int32_t& value, int startPos) const
  {
    if (startPos < 0 || startPos > Size() - 4)
      return -1;
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
      u |= static_cast<std::uint32_t>(mBytes[static_cast<std::size_t>(startPos + i)]) << (8 * i);
    value = static_cast<std::int32_t>(u);
    return startPos + 4;
  }

  bool operator==(const IByteChunk& other) const { return mBytes == other.mBytes; }

private:
  std::vector<std::uint8_t> mBytes;
};

} // namespace iplug
