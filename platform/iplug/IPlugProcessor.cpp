#include "IPlugProcessor.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace iplug
{

IPlugProcessor::IPlugProcessor(const Config& config)
{
  int nIn = 2;
  int nOut = 2;
  if (ParseChannelIOStr(config.channelIOStr, nIn, nOut))
  {
    mNInChannels = nIn;
    mNOutChannels = nOut;
  }
  SetBlockSize(kDefaultBlockSize);
  SetLatency(config.latency);
}

IPlugProcessor::~IPlugProcessor() = default;

namespace
{
// Largest channel count a configuration text may name; keeps the arithmetic far from overflow.
constexpr int kMaxChannelsInText = 1024;

// One side of a configuration: channel counts separated by '.', up to '-', ' ' or the end.
bool ParseSide(const char*& p, ERoute direction, IOConfig& config)
{
  for (;;)
  {
    if (!std::isdigit(static_cast<unsigned char>(*p)))
      return false;
    int n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)))
    {
      n = n * 10 + (*p - '0');
      if (n > kMaxChannelsInText)
        return false;
      ++p;
    }
    if (n > 0)
      config.AddBusInfo(direction, n);
    if (*p != '.')
      return true;
    ++p;
  }
}
} // namespace

int IPlugProcessor::ParseChannelIOStr(const char* str, std::vector<IOConfig>& configs, int& totalNInChans,
                                      int& totalNOutChans, int& totalNInBuses, int& totalNOutBuses)
{
  configs.clear();
  totalNInChans = totalNOutChans = totalNInBuses = totalNOutBuses = 0;
  if (str == nullptr)
    return 0;

  std::vector<IOConfig> parsed;
  const char* p = str;
  for (;;)
  {
    while (*p == ' ')
      ++p;
    if (*p == '\0')
      break;
    IOConfig config;
    if (!ParseSide(p, kInput, config) || *p != '-')
      return 0;
    ++p;
    if (!ParseSide(p, kOutput, config) || (*p != '\0' && *p != ' '))
      return 0;
    parsed.push_back(std::move(config));
  }

  for (const IOConfig& config : parsed)
  {
    totalNInChans = std::max(totalNInChans, config.GetTotalNChannels(kInput));
    totalNOutChans = std::max(totalNOutChans, config.GetTotalNChannels(kOutput));
    totalNInBuses = std::max(totalNInBuses, config.NBuses(kInput));
    totalNOutBuses = std::max(totalNOutBuses, config.NBuses(kOutput));
  }
  configs = std::move(parsed);
  return static_cast<int>(configs.size());
}

namespace
{
// The host's 32-bit samples into the framework's 64-bit buffers and back, a channel at a time in
// one pass that the compiler turns into vector conversions (the two sides never share memory).
void Widen(const float* __restrict src, double* __restrict dst, int n) QV_NONBLOCKING
{
  for (int i = 0; i < n; ++i)
    dst[i] = static_cast<double>(src[i]);
}

void Narrow(const double* __restrict src, float* __restrict dst, int n) QV_NONBLOCKING
{
  for (int i = 0; i < n; ++i)
    dst[i] = static_cast<float>(src[i]);
}
} // namespace

bool IPlugProcessor::ParseChannelIOStr(const char* str, int& nInputs, int& nOutputs)
{
  std::vector<IOConfig> configs;
  int maxIn = 0, maxOut = 0, maxInBuses = 0, maxOutBuses = 0;
  if (ParseChannelIOStr(str, configs, maxIn, maxOut, maxInBuses, maxOutBuses) == 0)
    return false;
  const int in = configs[0].GetTotalNChannels(kInput);
  const int out = configs[0].GetTotalNChannels(kOutput);
  if (in > kMaxChannels || out > kMaxChannels)
    return false;
  nInputs = in;
  nOutputs = out;
  return true;
}

void IPlugProcessor::SetSampleRate(double sampleRate)
{
  mSampleRate.store(sampleRate, std::memory_order_relaxed);
}

void IPlugProcessor::SetBlockSize(int blockSize)
{
  blockSize = std::max(blockSize, 1);
  for (int c = 0; c < kMaxChannels; ++c)
  {
    mInData[c].assign(static_cast<std::size_t>(blockSize), 0.0);
    mOutData[c].assign(static_cast<std::size_t>(blockSize), 0.0);
    mUnheardData[c].assign(static_cast<std::size_t>(blockSize), 0.0);
    mUnheardPtrs[c] = mUnheardData[c].data();
  }
  mBlockSize.store(blockSize, std::memory_order_relaxed);
}

void IPlugProcessor::ReserveBlockSize(int maxBlockSize)
{
  const auto frames = static_cast<std::size_t>(std::max(maxBlockSize, 1));
  for (int c = 0; c < kMaxChannels; ++c)
  {
    mInData[c].reserve(frames);
    mOutData[c].reserve(frames);
    mUnheardData[c].reserve(frames);
    mUnheardPtrs[c] = mUnheardData[c].data();
  }
}

void IPlugProcessor::SetLatency(int latency)
{
  latency = std::max(latency, 0);
  for (int c = 0; c < kMaxChannels; ++c)
    mBypassDelay[c].assign(static_cast<std::size_t>(latency), 0.0);
  mBypassPos = 0;
  mLatency.store(latency, std::memory_order_relaxed);
  InformHostOfLatencyChange(latency);
}

void IPlugProcessor::ClearBypassDelay()
{
  for (auto& ring : mBypassDelay)
    std::fill(ring.begin(), ring.end(), 0.0);
  mBypassPos = 0;
}

void IPlugProcessor::ProcessBlock(double** inputs, double** outputs, int nFrames) QV_NONBLOCKING
{
  for (int i = 0; i < nFrames; ++i)
  {
    double x[kMaxChannels];
    for (int c = 0; c < mNInChannels; ++c)
      x[c] = inputs[c][i];
    for (int c = 0; c < mNOutChannels; ++c)
      outputs[c][i] = c < mNInChannels ? x[c] : 0.0;
  }
}

void IPlugProcessor::BypassBlock(double** inputs, double** outputs, int nFrames) QV_NONBLOCKING
{
  const int latency = static_cast<int>(mBypassDelay[0].size());
  for (int i = 0; i < nFrames; ++i)
  {
    // Every input of the frame is read before any output is written: the buffers may alias.
    double x[kMaxChannels];
    for (int c = 0; c < mNInChannels; ++c)
      x[c] = inputs[c][i];
    for (int c = 0; c < mNOutChannels; ++c)
    {
      const double in = c < mNInChannels ? x[c] : 0.0;
      if (latency == 0)
      {
        outputs[c][i] = in;
        continue;
      }
      double& slot = mBypassDelay[c][static_cast<std::size_t>(mBypassPos)];
      outputs[c][i] = slot;
      slot = in;
    }
    if (latency > 0 && ++mBypassPos >= latency)
      mBypassPos = 0;
  }
}

void IPlugProcessor::FeedBypassDelay(double** inputs, int nFrames) QV_NONBLOCKING
{
  const int latency = static_cast<int>(mBypassDelay[0].size());
  if (latency == 0 || nFrames <= 0)
    return;
  // Of a block longer than the ring only the last latency frames stay in it: the earlier ones are
  // skipped, the position moved past them as if they had been written. The rest goes in at most
  // two copies per channel, up to the ring's end and on from its start.
  const int skip = nFrames > latency ? nFrames - latency : 0;
  const int count = nFrames - skip;
  const int start = (mBypassPos + skip) % latency;
  const int first = std::min(count, latency - start);
  for (int c = 0; c < mNOutChannels; ++c)
  {
    double* ring = mBypassDelay[c].data();
    if (c < mNInChannels)
    {
      const double* src = inputs[c] + skip;
      std::copy_n(src, first, ring + start);
      std::copy_n(src + first, count - first, ring);
    }
    else
    {
      std::fill_n(ring + start, first, 0.0);
      std::fill_n(ring, count - first, 0.0);
    }
  }
  mBypassPos = count - first > 0 ? count - first : start + first;
  if (mBypassPos >= latency)
    mBypassPos = 0;
}

void IPlugProcessor::ProcessPiece(double** inputs, double** outputs, int nFrames) QV_NONBLOCKING
{
  // Set for every piece, so that no way out of an earlier one can leave it standing.
  mHostBypassedBlock = GetBypassed();
  if (mHostBypassedBlock)
  {
    // The plug-in runs first, unheard: the outputs may be the inputs' memory.
    ProcessUnheard(inputs, nFrames);
    BypassBlock(inputs, outputs, nFrames);
    mHostBypassedBlock = false;
    return;
  }
  // The bypass delay hears the input while the plug-in processes too, so that switching the host
  // bypass on continues the audio seamlessly instead of playing a latency's worth of silence or
  // of audio left from an earlier bypass. Fed first: ProcessBlock may overwrite aliased inputs.
  FeedBypassDelay(inputs, nFrames);
  ProcessBlock(inputs, outputs, nFrames);
}

void IPlugProcessor::ProcessUnheard(double** inputs, int nFrames) QV_NONBLOCKING
{
  const int blockSize = GetBlockSize();
  std::array<double*, kMaxChannels> pieceIn{};
  for (int done = 0; done < nFrames;)
  {
    const int n = std::min(nFrames - done, blockSize);
    for (int c = 0; c < mNInChannels; ++c)
      pieceIn[c] = inputs[c] + done;
    ProcessBlock(pieceIn.data(), mUnheardPtrs.data(), n);
    done += n;
  }
}

void IPlugProcessor::UseOwnBuffers() QV_NONBLOCKING
{
  for (int c = 0; c < kMaxChannels; ++c)
  {
    mInPtrs[c] = mInData[c].data();
    mOutPtrs[c] = mOutData[c].data();
  }
}

void IPlugProcessor::ProcessEmpty() QV_NONBLOCKING
{
  UseOwnBuffers();
  // Under the host bypass an empty block has no audio to keep going and nothing to hand on.
  mHostBypassedBlock = false;
  if (!GetBypassed())
    ProcessBlock(mInPtrs.data(), mOutPtrs.data(), 0);
}

void IPlugProcessor::ProcessBuffers(float* const* inputs, float* const* outputs, int nFrames) QV_NONBLOCKING
{
  if (nFrames <= 0)
  {
    ProcessEmpty();
    return;
  }
  const int blockSize = GetBlockSize();
  UseOwnBuffers();
  for (int done = 0; done < nFrames;)
  {
    const int n = std::min(nFrames - done, blockSize);
    for (int c = 0; c < mNInChannels; ++c)
    {
      if (inputs != nullptr && inputs[c] != nullptr)
        Widen(inputs[c] + done, mInPtrs[c], n);
      else
        std::fill_n(mInPtrs[c], n, 0.0);
    }
    ProcessPiece(mInPtrs.data(), mOutPtrs.data(), n);
    for (int c = 0; c < mNOutChannels; ++c)
    {
      if (outputs != nullptr && outputs[c] != nullptr)
        Narrow(mOutPtrs[c], outputs[c] + done, n);
    }
    done += n;
  }
}

void IPlugProcessor::ProcessBuffers(double* const* inputs, double* const* outputs, int nFrames) QV_NONBLOCKING
{
  bool complete = true;
  for (int c = 0; c < mNInChannels; ++c)
    complete = complete && inputs != nullptr && inputs[c] != nullptr;
  for (int c = 0; c < mNOutChannels; ++c)
    complete = complete && outputs != nullptr && outputs[c] != nullptr;

  if (nFrames <= 0)
  {
    ProcessEmpty();
    return;
  }

  if (complete)
  {
    // The host's own buffers, as they are, in one call.
    for (int c = 0; c < mNInChannels; ++c)
      mInPtrs[c] = inputs[c];
    for (int c = 0; c < mNOutChannels; ++c)
      mOutPtrs[c] = outputs[c];
    ProcessPiece(mInPtrs.data(), mOutPtrs.data(), nFrames);
    return;
  }

  // Some channel is unconnected: the framework's buffers stand in for it (silence in, output
  // discarded), and they hold GetBlockSize() frames, so the block goes in pieces.
  const int blockSize = GetBlockSize();
  for (int done = 0; done < nFrames;)
  {
    const int n = std::min(nFrames - done, blockSize);
    for (int c = 0; c < mNInChannels; ++c)
    {
      if (inputs != nullptr && inputs[c] != nullptr)
        mInPtrs[c] = inputs[c] + done;
      else
      {
        mInPtrs[c] = mInData[c].data();
        std::fill(mInPtrs[c], mInPtrs[c] + n, 0.0);
      }
    }
    for (int c = 0; c < mNOutChannels; ++c)
      mOutPtrs[c] = (outputs != nullptr && outputs[c] != nullptr) ? outputs[c] + done : mOutData[c].data();
    ProcessPiece(mInPtrs.data(), mOutPtrs.data(), n);
    done += n;
  }
}

} // namespace iplug
