#include "StrokeBatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace iplug::igraphics
{

namespace
{

// Coverage as the 8-bit mask a rasteriser hands to the compositor.
inline float Quantize(float a)
{
  return std::floor(a * 255.f + 0.5f) * (1.f / 255.f);
}

} // namespace

void StrokeBatch::Add(float x0, float y0, float x1, float y1, uint32_t rgb)
{
  if (!(x1 > x0) || !(y1 > y0))
    return; // no area (also rejects NaN)
  // Far outside any image either way; keeps the conversions to pixel indices defined.
  auto lim = [](float v) { return std::clamp(v, -1e7f, 1e7f); };
  mBoxes.push_back({lim(x0), lim(y0), lim(x1), lim(y1), rgb});
}

void StrokeBatch::Flush(uint8_t* data, int width, int height, int stride, int clipX0, int clipY0, int clipX1,
                        int clipY1)
{
  if (mBoxes.empty())
    return;
  clipX0 = std::max(clipX0, 0);
  clipY0 = std::max(clipY0, 0);
  clipX1 = std::min(clipX1, width);
  clipY1 = std::min(clipY1, height);
  if (!data || width <= 0 || height <= 0 || clipX1 <= clipX0 || clipY1 <= clipY0)
  {
    mBoxes.clear();
    return;
  }
  const float cx0 = static_cast<float>(clipX0), cx1 = static_cast<float>(clipX1);
  const float cy0 = static_cast<float>(clipY0), cy1 = static_cast<float>(clipY1);

  // Each box's rows, grouped by row and kept in drawing order within a row (counting sort).
  mRowStart.assign(static_cast<size_t>(height) + 1, 0u);
  auto rowsOf = [&](const Box& b, int& r0, int& r1) {
    r0 = static_cast<int>(std::floor(std::max(b.y0, cy0)));
    r1 = static_cast<int>(std::ceil(std::min(b.y1, cy1)));
    if (b.x1 <= cx0 || b.x0 >= cx1 || r1 < r0)
      r1 = r0;
  };
  for (const Box& b : mBoxes)
  {
    int r0, r1;
    rowsOf(b, r0, r1);
    for (int r = r0; r < r1; ++r)
      ++mRowStart[static_cast<size_t>(r) + 1];
  }
  for (int r = 0; r < height; ++r)
    mRowStart[static_cast<size_t>(r) + 1] += mRowStart[static_cast<size_t>(r)];
  mItems.resize(mRowStart.back());
  {
    std::vector<uint32_t>& cursor = mCursor;
    cursor.assign(mRowStart.begin(), mRowStart.end() - 1);
    for (uint32_t i = 0; i < mBoxes.size(); ++i)
    {
      const Box& b = mBoxes[i];
      int r0, r1;
      rowsOf(b, r0, r1);
      for (int r = r0; r < r1; ++r)
      {
        const float cy = std::min(b.y1, r + 1.f) - std::max(b.y0, static_cast<float>(r));
        mItems[cursor[static_cast<size_t>(r)]++] = {i, cy};
      }
    }
  }

  const size_t w = static_cast<size_t>(width);
  if (mTau.size() != w)
  {
    mTau.assign(w, 1.f);
    mR.assign(w, 0.f);
    mG.assign(w, 0.f);
    mB.assign(w, 0.f);
  }
  float* tau = mTau.data();
  float* sr = mR.data();
  float* sg = mG.data();
  float* sb = mB.data();

  for (int r = 0; r < height; ++r)
  {
    const uint32_t begin = mRowStart[static_cast<size_t>(r)], end = mRowStart[static_cast<size_t>(r) + 1];
    if (begin == end)
      continue;
    int minC = width, maxC = 0;
    int sealL = 0, sealR = 0; // columns no earlier box can reach any more

    // Last drawn first: each box adds what still shows through the boxes drawn after it.
    for (uint32_t it = end; it-- > begin;)
    {
      const Box& b = mBoxes[mItems[it].box];
      const float cy = mItems[it].coverY;
      const int c0 = std::max(clipX0, static_cast<int>(std::floor(b.x0)));
      const int c1 = std::min(clipX1, static_cast<int>(std::ceil(b.x1)));
      if (c1 <= c0)
        continue;
      minC = std::min(minC, c0);
      maxC = std::max(maxC, c1);
      const float cr = static_cast<float>((b.rgb >> 16) & 0xFF);
      const float cg = static_cast<float>((b.rgb >> 8) & 0xFF);
      const float cb = static_cast<float>(b.rgb & 0xFF);

      auto pixel = [&](int c, float m) {
        const float t = tau[c];
        if (t == 0.f || m == 0.f)
          return;
        const float k = t * m;
        sr[c] += k * cr;
        sg[c] += k * cg;
        sb[c] += k * cb;
        tau[c] = (m == 1.f) ? 0.f : t - k;
      };
      auto run = [&](int from, int to, float m) { // [from, to) at one coverage, skipping sealed columns
        // The same arithmetic as pixel() without its branches, so that the loop vectorises: a
        // sealed column (tau 0) or no coverage adds nothing, and full coverage leaves t - t = 0.
        auto span = [&](int a, int z) {
          for (int c = a; c < z; ++c)
          {
            const float k = tau[c] * m;
            sr[c] += k * cr;
            sg[c] += k * cg;
            sb[c] += k * cb;
            tau[c] -= k;
          }
        };
        if (sealR <= sealL || to <= sealL || from >= sealR)
        {
          span(from, to);
        }
        else
        {
          span(from, std::min(to, sealL));
          span(std::max(from, sealR), to);
        }
      };

      // Edge columns take their part of the pixel's width; the columns between them all of it.
      const int last = c1 - 1;
      const float ax0 = std::min(b.x1, c0 + 1.f) - std::max(b.x0, static_cast<float>(c0));
      pixel(c0, (c0 >= sealL && c0 < sealR) ? 0.f : Quantize(ax0 * cy));
      if (last > c0)
      {
        const float ax1 = std::min(b.x1, last + 1.f) - std::max(b.x0, static_cast<float>(last));
        pixel(last, (last >= sealL && last < sealR) ? 0.f : Quantize(ax1 * cy));
        const float m = Quantize(cy);
        run(c0 + 1, last, m);
        if (m == 1.f)
        {
          // Fully covered columns; the sealed span stays one interval (the larger if apart).
          const int f0 = std::max(clipX0, static_cast<int>(std::ceil(b.x0)));
          const int f1 = std::min(clipX1, static_cast<int>(std::floor(b.x1)));
          if (f1 > f0)
          {
            if (sealR <= sealL || (f0 <= sealR && f1 >= sealL))
            {
              sealL = sealR > sealL ? std::min(sealL, f0) : f0;
              sealR = std::max(sealR, f1);
            }
            else if (f1 - f0 > sealR - sealL)
            {
              sealL = f0;
              sealR = f1;
            }
          }
        }
      }
    }

    // What shows through every box is the image as it was.
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(r) * static_cast<size_t>(stride));
    for (int c = minC; c < maxC; ++c)
    {
      const float t = tau[c];
      if (t < 1.f)
      {
        const uint32_t d = row[c];
        auto ch = [&](float s, uint32_t dv) {
          const float v = s + t * static_cast<float>(dv) + 0.5f;
          return static_cast<uint32_t>(std::min(v, 255.f));
        };
        const uint32_t a = ch((1.f - t) * 255.f, d >> 24);
        row[c] =
            (a << 24) | (ch(sr[c], (d >> 16) & 0xFF) << 16) | (ch(sg[c], (d >> 8) & 0xFF) << 8) | ch(sb[c], d & 0xFF);
      }
      tau[c] = 1.f;
      sr[c] = sg[c] = sb[c] = 0.f;
    }
  }
  mBoxes.clear();
}

} // namespace iplug::igraphics
