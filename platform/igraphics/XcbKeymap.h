#pragma once

// The keyboard of the editor window on X11, as the typed-value entry sees it: the keysym of a
// pressed key by the core protocol's rules (first group; Shift, Caps Lock and Num Lock), from the
// server's keyboard map, and the entry's editing key or text for a keysym.
// Threads: the user-interface thread (the window's events).

#include "IGraphicsStructs.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace iplug::igraphics
{

class XcbKeymap
{
public:
  // The keysym of a key in the first group under the modifier state of its event; 0 for a key
  // without one. The map (and the modifier Num Lock is on) is fetched at the first key.
  xcb_keysym_t Keysym(xcb_connection_t* conn, xcb_keycode_t code, uint16_t state);
  // The server's keyboard map has changed: it is fetched again at the next key.
  void Invalidate() { mLoaded = false; }

private:
  void Load(xcb_connection_t* conn);

  bool mLoaded = false;
  uint8_t mMinKeycode = 0;
  int mPerKeycode = 0;
  std::vector<xcb_keysym_t> mKeysyms;
  uint16_t mNumLockMask = 0;
};

// The key press for a keysym: an editing key, or text (empty when the key types nothing).
IKeyPress KeyPressFor(xcb_keysym_t k);

} // namespace iplug::igraphics
