#include "FFTWRealFFT.h"

#include <fftw3.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

// Plans and the planner state live for the process. Each size gets one forward and one inverse
// plan, made on aligned scratch arrays and run with the new-array execute functions on every
// instance's own (equally aligned) buffers.
struct FFTWRealFFT::Plans
{
  fftwf_plan forward = nullptr;
  fftwf_plan inverse = nullptr;
  PlanSource source = PlanSource::Estimated;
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

// The FFTW execute functions carry no nonblocking mark of their own.
#ifdef __clang__
#  define QV_ALLOW_BLOCKING_CALL_BEGIN                                                                                 \
    _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wfunction-effects\"")
#  define QV_ALLOW_BLOCKING_CALL_END _Pragma("clang diagnostic pop")
#else
#  define QV_ALLOW_BLOCKING_CALL_BEGIN
#  define QV_ALLOW_BLOCKING_CALL_END
#endif

namespace
{
// Guards FFTW's planner, which is not thread-safe, the plan cache and the wisdom state.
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

struct WisdomState
{
  std::string text;
  bool tried = false; // text was imported (or failed to import)
  bool imported = false;
};

WisdomState& Wisdom()
{
  static WisdomState state;
  return state;
}

unsigned gPlannerFlags = FFTW_ESTIMATE;

// Under the planner mutex: imports the wisdom set last, once.
void ImportWisdomOnce()
{
  WisdomState& w = Wisdom();
  if (w.tried || w.text.empty())
    return;
  w.tried = true;
  w.imported = fftwf_import_wisdom_from_string(w.text.c_str()) != 0;
}

// Under the planner mutex: the plans for n points, as good as the effort or the wisdom allows.
std::unique_ptr<FFTWRealFFT::Plans> MakePlans(int n)
{
  // Plan on scratch arrays of the same alignment: measuring overwrites them.
  FFTWRealFFT::Buffer time(static_cast<std::size_t>(n));
  FFTWRealFFT::Buffer bins(static_cast<std::size_t>(n + 2));
  auto* freq = reinterpret_cast<fftwf_complex*>(bins.data());
  auto made = std::make_unique<FFTWRealFFT::Plans>();
  auto plan = [&](unsigned flags) {
    made->forward = fftwf_plan_dft_r2c_1d(n, time.data(), freq, flags);
    made->inverse = fftwf_plan_dft_c2r_1d(n, freq, time.data(), flags);
    if (made->forward && made->inverse)
      return true;
    if (made->forward)
      fftwf_destroy_plan(made->forward);
    if (made->inverse)
      fftwf_destroy_plan(made->inverse);
    made->forward = made->inverse = nullptr;
    return false;
  };
  if (gPlannerFlags != FFTW_ESTIMATE)
  {
    if (plan(gPlannerFlags))
      made->source = FFTWRealFFT::PlanSource::Measured;
  }
  else
  {
    // The measured plans the wisdom holds (patient ones serve a measured request too), or nothing
    // at no cost when it holds none for n.
    ImportWisdomOnce();
    if (plan(FFTW_MEASURE | FFTW_WISDOM_ONLY))
      made->source = FFTWRealFFT::PlanSource::FromWisdom;
  }
  if (!made->forward && !plan(FFTW_ESTIMATE))
    throw std::bad_alloc();
  return made;
}
} // namespace

FFTWRealFFT::Buffer::Buffer(std::size_t count)
{
  void* p = fftwf_malloc(sizeof(float) * count);
  if (!p)
    throw std::bad_alloc();
  std::memset(p, 0, sizeof(float) * count);
  mData = static_cast<float*>(p);
  mSize = count;
}

FFTWRealFFT::Buffer::Buffer(Buffer&& other) noexcept
: mData(std::exchange(other.mData, nullptr))
, mSize(std::exchange(other.mSize, 0))
{
}

FFTWRealFFT::Buffer& FFTWRealFFT::Buffer::operator=(Buffer&& other) noexcept
{
  if (this != &other)
  {
    fftwf_free(mData);
    mData = std::exchange(other.mData, nullptr);
    mSize = std::exchange(other.mSize, 0);
  }
  return *this;
}

FFTWRealFFT::Buffer::~Buffer()
{
  fftwf_free(mData);
}

FFTWRealFFT::FFTWRealFFT() = default;
FFTWRealFFT::~FFTWRealFFT() = default;

void FFTWRealFFT::init(std::size_t n)
{
  if (n < 2 || (n % 2) != 0)
    n = n < 2 ? 2 : n + 1; // the split-spectrum conventions need an even size
  // A reset at an unchanged size must not allocate or lock: hosts may stop processing (which
  // resets) on the audio thread.
  if (mPlans && n == mSize)
    return;
  Buffer time(n);
  Buffer bins(n + 2);

  const Plans* plans = nullptr;
  {
    std::lock_guard<std::mutex> lock(PlannerMutex());
    // Other code in the host process (another plug-in) may plan with the same shared FFTW library
    // at the same time, outside our mutex; FFTW's own planner lock covers that case too.
    static const bool plannerLocked = (fftwf_make_planner_thread_safe(), true);
    (void)plannerLocked;
    auto& cache = Cache();
    auto it = cache.find(n);
    if (it == cache.end())
      it = cache.emplace(n, MakePlans(static_cast<int>(n))).first;
    plans = it->second.get();
  }
  mSize = n;
  mPlans = plans;
  mTime = std::move(time);
  mBins = std::move(bins);
}

FFTWRealFFT::PlanSource FFTWRealFFT::GetPlanSource() const
{
  return mPlans ? mPlans->source : PlanSource::Estimated;
}

void FFTWRealFFT::Forward(const float* in, float* bins) QV_NONBLOCKING
{
  // FFTW's new-array execute is its one thread-safe call; with the plans made here it neither
  // allocates nor locks (the RealtimeSanitizer build of the engine tests checks that at run time).
  QV_ALLOW_BLOCKING_CALL_BEGIN
  fftwf_execute_dft_r2c(mPlans->forward, const_cast<float*>(in), reinterpret_cast<fftwf_complex*>(bins));
  QV_ALLOW_BLOCKING_CALL_END
  bins[1] = 0.0f;
  bins[mSize + 1] = 0.0f;
}

void FFTWRealFFT::InverseUnscaled(float* bins, float* out) QV_NONBLOCKING
{
  bins[1] = 0.0f;
  bins[mSize + 1] = 0.0f;
  // c2r destroys its input, which the caller gives up as scratch.
  QV_ALLOW_BLOCKING_CALL_BEGIN
  fftwf_execute_dft_c2r(mPlans->inverse, reinterpret_cast<fftwf_complex*>(bins), out);
  QV_ALLOW_BLOCKING_CALL_END
}

void FFTWRealFFT::fft(const float* in, float* re, float* im) QV_NONBLOCKING
{
  const std::size_t bins = mSize / 2 + 1;
  std::memcpy(mTime.data(), in, mSize * sizeof(float));
  Forward(mTime.data(), mBins.data());
  const float* freq = mBins.data();
  for (std::size_t k = 0; k < bins; ++k)
  {
    re[k] = freq[2 * k];
    im[k] = freq[2 * k + 1];
  }
}

void FFTWRealFFT::ifft(float* out, const float* re, const float* im) QV_NONBLOCKING
{
  const std::size_t bins = mSize / 2 + 1;
  float* freq = mBins.data();
  for (std::size_t k = 0; k < bins; ++k)
  {
    freq[2 * k] = re[k];
    freq[2 * k + 1] = im[k];
  }
  InverseUnscaled(freq, mTime.data());
  const float scale = 1.0f / static_cast<float>(mSize);
  const float* time = mTime.data();
  for (std::size_t i = 0; i < mSize; ++i)
    out[i] = time[i] * scale;
}

void FFTWRealFFT::SetWisdom(std::string text)
{
  std::lock_guard<std::mutex> lock(PlannerMutex());
  WisdomState& w = Wisdom();
  if (w.imported)
    return;
  w.text = std::move(text);
  w.tried = false;
}

bool FFTWRealFFT::WisdomImported()
{
  std::lock_guard<std::mutex> lock(PlannerMutex());
  return Wisdom().imported;
}

std::string FFTWRealFFT::ExportWisdom()
{
  std::lock_guard<std::mutex> lock(PlannerMutex());
  char* text = fftwf_export_wisdom_to_string();
  if (!text)
    throw std::bad_alloc();
  std::string wisdom(text);
  std::free(text); // FFTW hands the text over from malloc
  return wisdom;
}

void FFTWRealFFT::SetPlanningEffort(Effort effort)
{
  std::lock_guard<std::mutex> lock(PlannerMutex());
  gPlannerFlags = effort == Effort::Patient ? FFTW_PATIENT : effort == Effort::Measure ? FFTW_MEASURE : FFTW_ESTIMATE;
}

void FFTWRealFFT::ForgetPlans()
{
  std::lock_guard<std::mutex> lock(PlannerMutex());
  Cache().clear();
  fftwf_forget_wisdom();
  Wisdom().tried = false;
  Wisdom().imported = false;
}
