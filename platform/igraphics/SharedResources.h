#pragma once

// The editor's decoded bitmaps and font faces, kept once for the whole process and shared by
// every graphics context: every editor of every instance, and every opening of one, draws with
// what the first one decoded (a decoded frame strip is megabytes, and decoding it is most of the
// time an editor takes to open). Layout-sized copies live with their image, so they are shared
// too.
//
// An entry stays until Clear, which the module's exit calls (and the process's end); a context
// still holding one (an editor left open) keeps it alive until it lets go. A file is known by its
// path, size and modification time, so a file rewritten in place is decoded again; an embedded
// file by its bytes.
//
// Threads: any user-interface thread, never the audio thread; editors may open on several
// threads at once. Decoding happens under the cache's lock, so two editors asking for the same
// image at once decode it once.

#include "CairoDrawTarget.h"
#include "ResourceLookup.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace iplug::igraphics
{

class SharedResources
{
public:
  // The process's one cache.
  static SharedResources& Get();

  ~SharedResources();

  // The decoded image of a found bitmap; null when it cannot be read as a PNG.
  std::shared_ptr<const APIBitmap> Bitmap(const FoundResource& found);
  // A new reference to the face of a found TrueType font, which the caller lets go of with
  // cairo_font_face_destroy; null when it cannot be read.
  cairo_font_face_t* FontFace(const FoundResource& found);
  // Lets go of every entry.
  void Clear();
  // Entries held (bitmaps and faces).
  std::size_t Size() const;

private:
  SharedResources() = default;
  static std::string KeyOf(const FoundResource& found);

  mutable std::mutex mMutex;
  std::map<std::string, std::shared_ptr<const APIBitmap>> mBitmaps;
  std::map<std::string, cairo_font_face_t*> mFaces;
};

} // namespace iplug::igraphics
