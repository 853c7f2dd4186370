#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "EngineTestSignals.h"
#include "FFTWRealFFT.h"

using enginetest::Noise;

class RealFFTSize : public ::testing::TestWithParam<size_t>
{
};

// Forward: unscaled DFT against a double-precision direct sum, bins 0..N/2, input untouched.
TEST_P(RealFFTSize, ForwardIsTheUnscaledDft)
{
  const size_t n = GetParam();
  FFTWRealFFT fft;
  fft.init(n);
  const auto x = Noise(n, 7, 1.0f);
  const auto copy = x;
  std::vector<float> re(n / 2 + 1, 99.0f), im(n / 2 + 1, 99.0f);
  fft.fft(x.data(), re.data(), im.data());
  EXPECT_EQ(x, copy);
  EXPECT_EQ(im[0], 0.0f);
  EXPECT_EQ(im[n / 2], 0.0f);

  double worst = 0.0, scale = 0.0;
  for (size_t k = 0; k <= n / 2; k += (n > 512 ? 37 : 1))
  {
    std::complex<double> sum = 0.0;
    for (size_t t = 0; t < n; ++t)
      sum += static_cast<double>(x[t])
             * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * t % n) / static_cast<double>(n));
    worst = std::max(worst, std::abs(sum - std::complex<double>(re[k], im[k])));
    scale = std::max(scale, std::abs(sum));
  }
  EXPECT_LT(worst, 1e-5 * scale) << "N " << n;
}

// Inverse: scaled by 1/N so the round trip returns the input; spectrum untouched; the imaginary
// parts of DC and Nyquist are ignored.
TEST_P(RealFFTSize, InverseUndoesForwardAndIgnoresEdgeImaginaryParts)
{
  const size_t n = GetParam();
  FFTWRealFFT fft;
  fft.init(n);
  const auto x = Noise(n, 11, 1.0f);
  std::vector<float> re(n / 2 + 1), im(n / 2 + 1), y(n);
  fft.fft(x.data(), re.data(), im.data());
  im[0] = 123.0f;
  im[n / 2] = -45.0f;
  const auto reCopy = re, imCopy = im;
  fft.ifft(y.data(), re.data(), im.data());
  EXPECT_EQ(re, reCopy);
  EXPECT_EQ(im, imCopy);
  double worst = 0.0;
  for (size_t i = 0; i < n; ++i)
    worst = std::max(worst, static_cast<double>(std::fabs(y[i] - x[i])));
  EXPECT_LT(worst, 2e-6 * std::log2(static_cast<double>(n))) << "N " << n;
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealFFTSize, ::testing::Values(16, 64, 4096, 8192, 16384));

TEST(FFTWRealFFT, ReinitToAnotherSizeTransformsThatSize)
{
  FFTWRealFFT fft;
  fft.init(4096);
  fft.init(64);
  EXPECT_EQ(fft.size(), 64u);
  std::vector<float> x(64, 0.0f), re(33), im(33);
  x[1] = 1.0f; // a delayed impulse: unit magnitude in every bin
  fft.fft(x.data(), re.data(), im.data());
  for (size_t k = 0; k <= 32; ++k)
    EXPECT_NEAR(std::hypot(re[k], im[k]), 1.0f, 1e-6f) << k;
}

TEST(FFTWRealFFT, OddOrTinySizesAreRoundedToAnEvenSize)
{
  FFTWRealFFT fft;
  fft.init(0);
  EXPECT_EQ(fft.size(), 2u);
  fft.init(15);
  EXPECT_EQ(fft.size(), 16u);
}

// Several instances reset at once on different threads: planning must be serialised. Run under
// ThreadSanitizer, a race in FFTW's planner shows up here.
TEST(FFTWRealFFT, ConcurrentInitOnManyThreads)
{
  FFTWRealFFT::ForgetPlans();
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &ok] {
      FFTWRealFFT fft;
      const size_t n = size_t{256} << (t % 4);
      fft.init(n);
      std::vector<float> x(n, 0.0f), re(n / 2 + 1), im(n / 2 + 1), y(n);
      x[3] = 1.0f;
      fft.fft(x.data(), re.data(), im.data());
      fft.ifft(y.data(), re.data(), im.data());
      ok[static_cast<size_t>(t)] = std::fabs(y[3] - 1.0f) < 1e-5f ? 1 : 0;
    });
  for (auto& th : threads)
    th.join();
  for (int t = 0; t < 8; ++t)
    EXPECT_EQ(ok[static_cast<size_t>(t)], 1) << t;
}
