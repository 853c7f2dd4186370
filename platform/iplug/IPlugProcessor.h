#pragma once

// iplug::IPlugProcessor: the audio side of a plug-in: sample rate, block size, latency, the
// channel layout, the host bypass and the audio entry that hands ProcessBlock 64-bit buffers.
//
// Threads:
// - ProcessBuffers (both forms) and through it ProcessBlock: the host's audio thread, one call at a
//   time. Nothing on this path allocates, locks or makes a system call (QV_NONBLOCKING).
// - SetSampleRate, SetBlockSize, SetLatency, OnReset, OnActivate: the host's set-up thread while
//   no block is being processed (SetBlockSize and SetLatency allocate). A wrapper that must grow
//   its block size on the audio thread does so before the block, never during it.
// - SetBypassed: any thread (atomic); read once per piece of a block, so a 32-bit block handed
//   over in pieces may change over between two pieces.
// - IsHostBypassedBlock: the audio thread, from ProcessBlock.
// - Getters: any thread (atomics).

#include "IPlugConstants.h"
#include "IPlugStructs.h"
#include "Realtime.h"

#include <array>
#include <atomic>
#include <vector>

namespace iplug
{

class IPlugProcessor
{
public:
  explicit IPlugProcessor(const Config& config);
  virtual ~IPlugProcessor();

  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  // --- hooks the plug-in overrides ---

  // One block of 64-bit audio: NInChannels() input and NOutChannels() output pointers, each
  // valid for nFrames samples; inputs and outputs may share memory. The default copies inputs
  // to outputs (zeros for outputs without an input).
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames) QV_NONBLOCKING;
  // Prepare for the current sample rate and block size.
  virtual void OnReset() {}
  // The host switches processing on (true) or off (false).
  virtual void OnActivate(bool /*active*/) {}

  // --- hook a host wrapper overrides ---
  // SetLatency changed the latency; the wrapper tells the host (VST3: restartComponent).
  virtual void InformHostOfLatencyChange(int /*latency*/) {}

  // --- audio entry, called by the host wrapper on the audio thread ---

  // 32-bit host buffers: converted into preallocated 64-bit buffers, processed in pieces of at
  // most GetBlockSize() frames, converted back. A null channel array or channel pointer is an
  // unconnected channel: silence in, output discarded. nFrames <= 0 still calls ProcessBlock
  // with 0 frames (the plug-in may update its meters).
  void ProcessBuffers(float* const* inputs, float* const* outputs, int nFrames) QV_NONBLOCKING;
  // 64-bit host buffers: passed to ProcessBlock as they are; when a channel is missing, the
  // framework's own buffers stand in and the block is processed in pieces of GetBlockSize().
  void ProcessBuffers(double* const* inputs, double* const* outputs, int nFrames) QV_NONBLOCKING;

  // --- set-up ---
  double GetSampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
  void SetSampleRate(double sampleRate);
  int GetBlockSize() const { return mBlockSize.load(std::memory_order_relaxed); }
  // Preallocates the 64-bit buffers for blocks of blockSize frames (at least 1). Allocates, unless
  // ReserveBlockSize has already made room for blockSize frames.
  void SetBlockSize(int blockSize);
  // Makes room in the 64-bit buffers for blocks of up to maxBlockSize frames without changing the
  // block size, so that a later SetBlockSize up to that size allocates nothing. Allocates.
  void ReserveBlockSize(int maxBlockSize);

  int GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
  // Stores the latency (negative counts as 0), resizes and clears the host-bypass delay, then
  // calls InformHostOfLatencyChange, every time: a plug-in calls it only for a new value, and a
  // wrapper may still compare with what it last told the host. Allocates.
  void SetLatency(int latency);
  int GetTailSize() const { return 0; }

  int NInChannels() const { return mNInChannels; }
  int NOutChannels() const { return mNOutChannels; }

  // The framework's own host bypass: while on, each output channel carries its input channel
  // delayed by GetLatency() samples. ProcessBlock still runs on the input, in pieces of at most
  // GetBlockSize() frames, into buffers of the framework's whose output nobody hears: the
  // plug-in's audio history (delay lines, transforms, envelopes) stays that of an uninterrupted
  // run, so switching the bypass off continues exactly where the uninterrupted run would be.
  void SetBypassed(bool bypassed) { mBypassed.store(bypassed, std::memory_order_relaxed); }
  bool GetBypassed() const { return mBypassed.load(std::memory_order_relaxed); }
  // True while the running ProcessBlock is such an unheard one: a plug-in then hands nothing new
  // to its editor (its meters stand still while the host bypasses it).
  bool IsHostBypassedBlock() const { return mHostBypassedBlock; }
  // Empties the host-bypass delay (zeros).
  void ClearBypassDelay();

  // Parses a list of channel configurations separated by spaces, such as "2-2" or "1-1 2.1-2":
  // inputs, '-', outputs, each side one channel count per bus separated by '.' ("0": no bus).
  // Fills configs in text order and the four totals: the greatest input and output channel
  // counts and the greatest input and output bus counts over all configurations. Returns the
  // number of configurations; 0, with configs empty and the totals 0, when any part of the text
  // is not such a list.
  static int ParseChannelIOStr(const char* channelIOStr, std::vector<IOConfig>& configs, int& totalNInChans,
                               int& totalNOutChans, int& totalNInBuses, int& totalNOutBuses);
  // The channel counts of the first configuration. False, with both counts untouched, when the
  // text is no list or that configuration has more than kMaxChannels channels on a side.
  static bool ParseChannelIOStr(const char* channelIOStr, int& nInputs, int& nOutputs);

private:
  void ProcessPiece(double** inputs, double** outputs, int nFrames) QV_NONBLOCKING;
  // A block of no frames: ProcessBlock with the framework's buffers, unless host-bypassed.
  void ProcessEmpty() QV_NONBLOCKING;
  void ProcessUnheard(double** inputs, int nFrames) QV_NONBLOCKING;
  void BypassBlock(double** inputs, double** outputs, int nFrames) QV_NONBLOCKING;
  void FeedBypassDelay(double** inputs, int nFrames) QV_NONBLOCKING;

  int mNInChannels = 2;
  int mNOutChannels = 2;
  std::atomic<double> mSampleRate{44100.0};
  std::atomic<int> mBlockSize{0};
  std::atomic<int> mLatency{0};
  std::atomic<bool> mBypassed{false};

  // Preallocated 64-bit buffers (GetBlockSize() frames each) and the pointer arrays handed on.
  std::array<std::vector<double>, kMaxChannels> mInData;
  std::array<std::vector<double>, kMaxChannels> mOutData;
  std::array<double*, kMaxChannels> mInPtrs{};
  std::array<double*, kMaxChannels> mOutPtrs{};
  // Where ProcessBlock writes while host-bypassed (GetBlockSize() frames each).
  std::array<std::vector<double>, kMaxChannels> mUnheardData;
  std::array<double*, kMaxChannels> mUnheardPtrs{};
  // Audio thread only: the ProcessBlock now running is an unheard one.
  bool mHostBypassedBlock = false;

  // Host-bypass delay: one ring of GetLatency() samples per output channel.
  std::array<std::vector<double>, kMaxChannels> mBypassDelay;
  int mBypassPos = 0;
};

} // namespace iplug
