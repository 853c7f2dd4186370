#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "FFTOLAProcessor.h"

// The engine's bin rule avoids per-bin arctangents, sines, cosines, powers and logarithms. This
// holds it against the rule evaluated literally, step by step, in single precision, over spectra
// that reach every branch: side louder than mid by more than 100 dB, empty bins, side-only and
// mid-only bins, widths 0, 1 and above 1, Mono Safe on and off, smoothing carried across frames.

namespace
{
struct LiteralEngine
{
  float hzPerBin;
  std::vector<float> smoothed = std::vector<float>(FFTOLAProcessor::kSmoothedWidthSize, 0.5f);

  static int CurvePoint(int m, float hzPerBin)
  {
    if (m == 1)
      return 0;
    if (m > 1859)
      return 300;
    const float product = static_cast<float>(m) * hzPerBin;
    const float p = 100.0f * log10f(product * 0.05f);
    int point = static_cast<int>(p); // truncation toward zero
    if (point > 300)
      point = 300;
    if (point < 0)
      point = 0;
    return point;
  }

  void Apply(int m, float& reM, float& imM, float& reS, float& imS, const float* curve, float* meter, bool monoSafe)
  {
    float magM = sqrtf(reM * reM + imM * imM);
    float phM = atan2f(imM, reM);
    const float magS = sqrtf(reS * reS + imS * imS);
    const float phS = atan2f(imS, reS);
    if (magS > 100000.0f * magM)
    {
      magM = 1e-5f * magS;
      phM = phS;
    }
    const float w = curve[CurvePoint(m, hzPerBin)];
    float S = magS * powf(w, 0.79037f);
    float M = magM;
    if (w > 1.0f)
      M = M * powf(0.89125f, w - 1.0f);
    M = M + 1e-12f;
    const float r = S / M;
    if (m <= 1859)
    {
      const float a = S <= M ? 0.5f * r : (1.0f - M / S) * 0.5f + 0.5f;
      const float next = smoothed[m] * 0.9f + a * 0.1f;
      if (std::isfinite(next))
        smoothed[m] = next;
      meter[m] = monoSafe && smoothed[m] > 0.5f ? 0.5f : smoothed[m];
    }
    if (monoSafe && r > 1.0f)
    {
      const float c = powf(r, 0.3333f);
      M = M * c;
      S = S * (1.0f / (c * c));
    }
    reM = M * cosf(phM);
    imM = M * sinf(phM);
    reS = S * cosf(phS);
    imS = S * sinf(phS);
  }
};

struct Case
{
  int fftSize;
  float sampleRate;
  VectorIsa isa = BestVectorIsa();
};

// One bin's mid and side, drawn so that all branches of the rule come up often.
void DrawBin(std::mt19937& rng, float& reM, float& imM, float& reS, float& imS)
{
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_real_distribution<float> decades(-6.0f, 4.0f);
  const float levelM = std::pow(10.0f, decades(rng)), levelS = std::pow(10.0f, decades(rng));
  reM = unit(rng) * levelM;
  imM = unit(rng) * levelM;
  reS = unit(rng) * levelS;
  imS = unit(rng) * levelS;
  switch (kind(rng))
  {
  case 0: reM = imM = 0.0f; break;             // side only
  case 1: reS = imS = 0.0f; break;             // mid only
  case 2: reM = imM = reS = imS = 0.0f; break; // empty
  case 3:
    reM *= 1e-6f;
    imM *= 1e-6f;
    break; // side > 100 dB above mid
  case 4:
    reS = reM;
    imS = imM;
    break; // side as loud as mid
  case 5:
    imM = 0.0f;
    imS = -0.0f;
    reM = -std::fabs(reM);
    break; // on the real axis
  default: break;
  }
}
} // namespace

class BinRuleMatchesLiteral : public ::testing::TestWithParam<Case>
{
};

TEST_P(BinRuleMatchesLiteral, WithinOneMillionthRelative)
{
  const auto c = GetParam();
  if (!VectorIsaSupported(c.isa))
    GTEST_SKIP() << "this processor does not run that instruction set";
  FFTOLAProcessor engine;
  engine.SetVectorIsa(c.isa);
  engine.SetUpProcessor(c.fftSize, c.sampleRate);
  LiteralEngine literal{engine.GetHzPerBin()};
  const int bins = c.fftSize / 2 + 1;

  std::mt19937 rng(static_cast<unsigned>(c.fftSize) + static_cast<unsigned>(c.sampleRate));
  std::uniform_real_distribution<float> width(0.02f, 3.0f);
  std::vector<float> curve(FFTOLAProcessor::kNumCurvePoints);
  std::vector<float> meterFast(FFTOLAProcessor::kNumMeterEntries, 0.0f), meterLit = meterFast;

  double worstBin = 0.0, worstMeter = 0.0;
  for (int frame = 0; frame < 12; ++frame)
  {
    // New curve every few frames; always some points at exactly 0 and exactly 1.
    if (frame % 3 == 0)
      for (size_t p = 0; p < curve.size(); ++p)
        curve[p] = p % 7 == 0 ? 0.0f : p % 5 == 0 ? 1.0f : width(rng);
    const bool monoSafe = frame % 2 == 1;

    std::vector<float> reM(static_cast<size_t>(bins)), imM = reM, reS = reM, imS = reM;
    for (int m = 0; m < bins; ++m)
      DrawBin(rng, reM[static_cast<size_t>(m)], imM[static_cast<size_t>(m)], reS[static_cast<size_t>(m)],
              imS[static_cast<size_t>(m)]);
    auto fReM = reM, fImM = imM, fReS = reS, fImS = imS;
    engine.ApplyBinRule(fReM.data(), fImM.data(), fReS.data(), fImS.data(), curve.data(), meterFast.data(), monoSafe);
    for (int m = 1; m < bins; ++m)
    {
      const auto i = static_cast<size_t>(m);
      literal.Apply(m, reM[i], imM[i], reS[i], imS[i], curve.data(), meterLit.data(), monoSafe);
      const std::complex<double> litM(reM[i], imM[i]), litS(reS[i], imS[i]);
      const std::complex<double> fastM(fReM[i], fImM[i]), fastS(fReS[i], fImS[i]);
      // Relative to the bin's magnitude; a bin left empty by the rule must come out empty.
      const double errM = std::abs(fastM - litM) / std::max(std::abs(litM), 1e-30);
      const double errS = std::abs(litS) == 0.0 ? std::abs(fastS) : std::abs(fastS - litS) / std::abs(litS);
      worstBin = std::max({worstBin, errM, errS});
      ASSERT_LE(errM, 1e-6) << "mid, bin " << m << " frame " << frame;
      ASSERT_LE(errS, 1e-6) << "side, bin " << m << " frame " << frame;
    }
    for (int m = 1; m < FFTOLAProcessor::kNumMeterEntries; ++m)
    {
      const auto i = static_cast<size_t>(m);
      const double err = std::fabs(meterFast[i] - meterLit[i]);
      worstMeter = std::max(worstMeter, err);
      ASSERT_LE(err, 1e-6 * std::max(std::fabs(meterLit[i]), 1e-3f)) << "meter, bin " << m;
      ASSERT_NEAR(engine.GetSmoothedWidth(m), literal.smoothed[i], 1e-6 * literal.smoothed[i]) << m;
    }
  }
  std::printf("%d points at %.0f Hz: worst bin error %.3g relative, worst meter error %.3g\n", c.fftSize, c.sampleRate,
              worstBin, worstMeter);
}

INSTANTIATE_TEST_SUITE_P(Rates, BinRuleMatchesLiteral,
                         ::testing::Values(Case{4096, 44100.0f}, Case{4096, 32000.0f}, Case{4096, 48000.0f},
                                           Case{8192, 96000.0f}, Case{16384, 192000.0f}),
                         [](const auto& info) {
                           std::string name = "N";
                           name.append(std::to_string(info.param.fftSize));
                           name.append("_at_");
                           name.append(std::to_string(static_cast<int>(info.param.sampleRate)));
                           return name;
                         });

// The baseline kernels too, whatever the processor would choose.
INSTANTIATE_TEST_SUITE_P(Sse2, BinRuleMatchesLiteral,
                         ::testing::Values(Case{4096, 44100.0f, VectorIsa::Sse2},
                                           Case{16384, 192000.0f, VectorIsa::Sse2}),
                         [](const auto& info) {
                           std::string name = "N";
                           name.append(std::to_string(info.param.fftSize));
                           return name;
                         });

// The table of curve points equals the literal computation for every bin.
TEST_P(BinRuleMatchesLiteral, CurvePointTableEqualsLiteral)
{
  const auto c = GetParam();
  FFTOLAProcessor engine;
  engine.SetUpProcessor(c.fftSize, c.sampleRate);
  for (int m = 1; m <= c.fftSize / 2; ++m)
    ASSERT_EQ(engine.GetCurvePointOfBin(m), LiteralEngine::CurvePoint(m, engine.GetHzPerBin())) << m;
}
