#include "FFTWRealFFT.h"

#include <fftw3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>

// Plans and the planner state live for the process. Each size gets one forward and one inverse
// plan, made on aligned scratch arrays and run with the new-array execute functions on every
// instance's own (equally aligned) buffers.
struct FFTWRealFFT::Plans
{
  fftwf_plan forward = nullptr;
  fftwf_plan inverse = nullptr;
  Plans() = default;
  Plans(const Plans&) = delete;
  Plans& operator=(const Plans&) = delete;
  ~Plans()
  {
    if (forward)
      fftwf_destroy_plan(forward);
    if (inverse)
      fftwf_destroy_plan(inverse);
  }
};

struct FFTWRealFFT::Buffers
{
  float* time = nullptr;           // N real samples
  fftwf_complex* freq = nullptr;   // N/2 + 1 complex bins, interleaved
  ~Buffers()
  {
    fftwf_free(time);
    fftwf_free(freq);
  }
};

// The FFTW execute functions carry no nonblocking mark of their own.
#ifdef __clang__
#  define QV_ALLOW_BLOCKING_CALL_BEGIN _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wfunction-effects\"")
#  define QV_ALLOW_BLOCKING_CALL_END _Pragma("clang diagnostic pop")
#else
#  define QV_ALLOW_BLOCKING_CALL_BEGIN
#  define QV_ALLOW_BLOCKING_CALL_END
#endif

namespace
{
// Guards FFTW's planner, which is not thread-safe, and the plan cache.
std::mutex& PlannerMutex()
{
  static std::mutex m;
  return m;
}

// Size -> plans. Entries stay for the life of the process (instances point into them) and are
// destroyed with it.
std::map<std::size_t, std::unique_ptr<FFTWRealFFT::Plans>>& Cache()
{
  static std::map<std::size_t, std::unique_ptr<FFTWRealFFT::Plans>> cache;
  return cache;
}

unsigned gPlannerFlags = FFTW_ESTIMATE;

template <typename T>
T* AlignedArray(std::size_t count)
{
  void* p = fftwf_malloc(sizeof(T) * count);
  if (!p)
    throw std::bad_alloc();
  std::memset(p, 0, sizeof(T) * count);
  return static_cast<T*>(p);
}
} // namespace

FFTWRealFFT::FFTWRealFFT() = default;
FFTWRealFFT::~FFTWRealFFT() = default;

void FFTWRealFFT::init(std::size_t n)
{
  if (n < 2 || (n % 2) != 0)
    n = n < 2 ? 2 : n + 1; // the split-spectrum conventions need an even size
  // A reset at an unchanged size must not allocate or lock: hosts may stop processing (which
  // resets) on the audio thread.
  if (mBuffers && mPlans && n == mSize)
    return;
  auto buffers = std::make_unique<Buffers>();
  buffers->time = AlignedArray<float>(n);
  buffers->freq = AlignedArray<fftwf_complex>(n / 2 + 1);

  const Plans* plans = nullptr;
  {
    std::lock_guard<std::mutex> lock(PlannerMutex());
    // Other code in the host process (another plug-in) may plan with the same shared FFTW library
    // at the same time, outside our mutex; FFTW's own planner lock covers that case too.
    static const bool plannerLocked = (fftwf_make_planner_thread_safe(), true);
    (void)plannerLocked;
    auto& cache = Cache();
    auto it = cache.find(n);
    if (it != cache.end())
    {
      plans = it->second.get();
    }
    else
    {
      // Plan on scratch arrays of the same alignment: measuring overwrites them.
      Buffers scratch;
      scratch.time = AlignedArray<float>(n);
      scratch.freq = AlignedArray<fftwf_complex>(n / 2 + 1);
      auto made = std::make_unique<Plans>();
      const int size = static_cast<int>(n);
      made->forward = fftwf_plan_dft_r2c_1d(size, scratch.time, scratch.freq, gPlannerFlags);
      made->inverse = fftwf_plan_dft_c2r_1d(size, scratch.freq, scratch.time, gPlannerFlags);
      if (!made->forward || !made->inverse)
        throw std::bad_alloc();
      plans = made.get();
      cache.emplace(n, std::move(made));
    }
  }
  mSize = n;
  mPlans = plans;
  mBuffers = std::move(buffers);
}

void FFTWRealFFT::fft(const float* in, float* re, float* im) QV_NONBLOCKING
{
  const std::size_t n = mSize;
  const std::size_t bins = n / 2 + 1;
  std::memcpy(mBuffers->time, in, n * sizeof(float));
  // FFTW's new-array execute is its one thread-safe call; with the plans made here it neither
  // allocates nor locks (the RealtimeSanitizer build of the engine tests checks that at run time).
  QV_ALLOW_BLOCKING_CALL_BEGIN
  fftwf_execute_dft_r2c(mPlans->forward, mBuffers->time, mBuffers->freq);
  QV_ALLOW_BLOCKING_CALL_END
  const fftwf_complex* freq = mBuffers->freq;
  for (std::size_t k = 0; k < bins; ++k)
  {
    re[k] = freq[k][0];
    im[k] = freq[k][1];
  }
  im[0] = 0.0f;
  im[bins - 1] = 0.0f;
}

void FFTWRealFFT::ifft(float* out, const float* re, const float* im) QV_NONBLOCKING
{
  const std::size_t n = mSize;
  const std::size_t bins = n / 2 + 1;
  fftwf_complex* freq = mBuffers->freq;
  for (std::size_t k = 0; k < bins; ++k)
  {
    freq[k][0] = re[k];
    freq[k][1] = im[k];
  }
  freq[0][1] = 0.0f;
  freq[bins - 1][1] = 0.0f;
  // c2r destroys its input, which is our own copy.
  QV_ALLOW_BLOCKING_CALL_BEGIN
  fftwf_execute_dft_c2r(mPlans->inverse, freq, mBuffers->time);
  QV_ALLOW_BLOCKING_CALL_END
  const float scale = 1.0f / static_cast<float>(n);
  const float* time = mBuffers->time;
  for (std::size_t i = 0; i < n; ++i)
    out[i] = time[i] * scale;
}

void FFTWRealFFT::SetPlanningEffort(Effort effort)
{
  std::lock_guard<std::mutex> lock(PlannerMutex());
  gPlannerFlags = effort == Effort::Measure ? FFTW_MEASURE : FFTW_ESTIMATE;
}

void FFTWRealFFT::ForgetPlans()
{
  std::lock_guard<std::mutex> lock(PlannerMutex());
  Cache().clear();
  fftwf_forget_wisdom();
}
