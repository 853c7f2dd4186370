/*
 * Keeps one process-wide cache of decoded PNG bitmaps and Cairo font faces, keyed by a string
 * built from each found resource, so later lookups get the first decode. Bitmap and FontFace build
 * the key, then find or load under one mutex; Clear empties both maps, and the destructor calls
 * it.
 */
#include "SharedResources.h"

#include <cairo.h>

#include <cstdint>
#include <filesystem>

namespace iplug::igraphics
{

SharedResources& SharedResources::Get()
{
  static SharedResources cache;
  return cache;
}

SharedResources::~SharedResources()
{
  Clear();
}

std::string SharedResources::KeyOf(const FoundResource& found)
{
  // The scale leads the key, so one source at two scales makes two entries; a rewritten file gets
  // a new size or time and so a new key, while its old entry stays.
  std::string key = std::to_string(found.scale) + ":";
  if (found.embedded)
    return key + "embedded:" + std::to_string(reinterpret_cast<uintptr_t>(found.embedded->data));
  std::error_code ec;
  const auto size = std::filesystem::file_size(found.path, ec);
  const auto time = std::filesystem::last_write_time(found.path, ec).time_since_epoch().count();
  return key + "file:" + std::to_string(size) + ":" + std::to_string(time) + ":" + found.path;
}

std::shared_ptr<const APIBitmap> SharedResources::Bitmap(const FoundResource& found)
{
  const std::string key = KeyOf(found);
  const std::lock_guard<std::mutex> lock(mMutex);
  if (auto it = mBitmaps.find(key); it != mBitmaps.end())
    return it->second;
  auto bitmap = found.embedded ? APIBitmap::DecodePNG(found.embedded->data, found.embedded->size, found.scale)
                               : APIBitmap::LoadPNG(found.path, found.scale);
  // A failed load is not stored, so the next call tries again.
  if (bitmap)
    mBitmaps.emplace(key, bitmap);
  return bitmap;
}

cairo_font_face_t* SharedResources::FontFace(const FoundResource& found)
{
  const std::string key = KeyOf(found);
  const std::lock_guard<std::mutex> lock(mMutex);
  cairo_font_face_t* face = nullptr;
  if (auto it = mFaces.find(key); it != mFaces.end())
  {
    face = it->second;
  }
  else
  {
    face = found.embedded ? LoadFontFace(found.embedded->data, found.embedded->size) : LoadFontFace(found.path);
    if (!face)
      return nullptr;
    mFaces.emplace(key, face);
  }
  // The map keeps one reference of its own; each call hands out another.
  return cairo_font_face_reference(face);
}

void SharedResources::Clear()
{
  std::map<std::string, std::shared_ptr<const APIBitmap>> bitmaps;
  std::map<std::string, cairo_font_face_t*> faces;
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    bitmaps.swap(mBitmaps);
    faces.swap(mFaces);
  }
  for (auto& [key, face] : faces)
    cairo_font_face_destroy(face);
}

std::size_t SharedResources::Size() const
{
  const std::lock_guard<std::mutex> lock(mMutex);
  return mBitmaps.size() + mFaces.size();
}

} // namespace iplug::igraphics
