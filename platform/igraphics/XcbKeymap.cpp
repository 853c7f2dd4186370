/*
 * Turns X key events into keysyms by reading the server's keyboard map and applying the core
 * protocol's Shift, Caps Lock and Num Lock rules to the first two keysyms of a keycode. It also
 * turns keysyms into the value entry's editing keys or UTF-8 text. Keysym loads the map at its
 * first call or after Invalidate; KeyPressFor uses no state.
 */
#include "XcbKeymap.h"

#include "Utf8.h"
#include "XcbSupport.h"

namespace iplug::igraphics
{

namespace
{

bool IsKeypad(xcb_keysym_t k)
{
  return k >= 0xff80 && k <= 0xffbd;
}

bool IsLowerLatin(xcb_keysym_t k)
{
  // Letters a to z and the higher range, minus one excluded code; each has its upper case 0x20
  // below, so the conversions are a fixed subtraction or addition.
  return (k >= 'a' && k <= 'z') || (k >= 0xe0 && k <= 0xfe && k != 0xf7);
}
bool IsUpperLatin(xcb_keysym_t k)
{
  return (k >= 'A' && k <= 'Z') || (k >= 0xc0 && k <= 0xde && k != 0xd7);
}
xcb_keysym_t ToUpperLatin(xcb_keysym_t k)
{
  return IsLowerLatin(k) ? k - 0x20 : k;
}
xcb_keysym_t ToLowerLatin(xcb_keysym_t k)
{
  return IsUpperLatin(k) ? k + 0x20 : k;
}

} // namespace

IKeyPress KeyPressFor(xcb_keysym_t k)
{
  switch (k)
  {
  // The main and keypad keysyms of each editing key give the same key.
  case 0xff0d:
  case 0xff8d: return IKeyPress(EVKey::Return); // Return, KP_Enter
  case 0xff09: return IKeyPress(EVKey::Tab);
  case 0xff1b: return IKeyPress(EVKey::Escape);
  case 0xff08: return IKeyPress(EVKey::Backspace);
  case 0xffff:
  case 0xff9f: return IKeyPress(EVKey::Delete); // Delete, KP_Delete
  case 0xff51:
  case 0xff96: return IKeyPress(EVKey::Left);
  case 0xff53:
  case 0xff98: return IKeyPress(EVKey::Right);
  case 0xff50:
  case 0xff95: return IKeyPress(EVKey::Home);
  case 0xff57:
  case 0xff9c: return IKeyPress(EVKey::End);
  default: break;
  }
  uint32_t cp = 0;
  // Keypad digits map to '0' to '9' by offset, e.g. 0xffb5 gives '5'. Other listed keypad keysyms
  // give their character, and the printable ranges are taken as the code point. Keysyms from
  // 0x01000100 to 0x0110ffff give their low 24 bits.
  if (k >= 0xffb0 && k <= 0xffb9)
    cp = '0' + (k - 0xffb0);
  else if (k == 0xffae)
    cp = '.';
  else if (k == 0xffac)
    cp = ',';
  else if (k == 0xffad)
    cp = '-';
  else if (k == 0xffab)
    cp = '+';
  else if (k == 0xffaa)
    cp = '*';
  else if (k == 0xffaf)
    cp = '/';
  else if (k == 0xff80)
    cp = ' ';
  else if ((k >= 0x20 && k <= 0x7e) || (k >= 0xa0 && k <= 0xff))
    cp = k;
  else if (k >= 0x01000100 && k <= 0x0110ffff)
    cp = k & 0x00ffffff;
  // A keysym matched by none of these leaves cp at 0 and returns a press with empty text.
  IKeyPress key;
  if (cp != 0)
    iplug::AppendUtf8(key.utf8, cp);
  return key;
}

void XcbKeymap::Load(xcb_connection_t* conn)
{
  // mLoaded is set first, so a failed fetch is not retried at every key; with mKeysyms empty,
  // Keysym returns 0 until Invalidate.
  mLoaded = true;
  mKeysyms.clear();
  const xcb_setup_t* setup = xcb_get_setup(conn);
  mMinKeycode = setup->min_keycode;
  // The count includes both ends, e.g. keycodes 8 to 255 give 248.
  const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  Reply<xcb_get_keyboard_mapping_reply_t> map(
      xcb_get_keyboard_mapping_reply(conn, xcb_get_keyboard_mapping(conn, mMinKeycode, count), nullptr));
  if (!map)
    return;
  mPerKeycode = map->keysyms_per_keycode;
  // The keysyms come flat, mPerKeycode per keycode, starting at mMinKeycode.
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.p);
  mKeysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map.p));

  // Which modifier Num_Lock is on.
  mNumLockMask = 0;
  Reply<xcb_get_modifier_mapping_reply_t> mods(
      xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr));
  if (!mods || mPerKeycode <= 0)
    return;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods.p);
  const int perMod = mods->keycodes_per_modifier;
  // Each of the 8 modifiers lists perMod keycodes. A modifier whose keycode holds Num_Lock in any
  // column becomes the mask, e.g. the fourth gives 1 << 3 = 8, and a later match replaces an
  // earlier one.
  for (int m = 0; m < 8; ++m)
    for (int i = 0; i < perMod; ++i)
    {
      const int code = codes[m * perMod + i] - mMinKeycode;
      // Keycodes below mMinKeycode, such as 0, are skipped.
      if (code < 0)
        continue;
      for (int c = 0; c < mPerKeycode; ++c)
      {
        const size_t at = static_cast<size_t>(code) * static_cast<size_t>(mPerKeycode) + static_cast<size_t>(c);
        if (at < mKeysyms.size() && mKeysyms[at] == 0xff7f /* Num_Lock */)
          mNumLockMask = static_cast<uint16_t>(1u << m);
      }
    }
}

xcb_keysym_t XcbKeymap::Keysym(xcb_connection_t* conn, xcb_keycode_t code, uint16_t state)
{
  if (!mLoaded)
    Load(conn);
  if (mPerKeycode <= 0 || code < mMinKeycode)
    return 0;
  // at indexes the keycode's first keysym; the one after it is the shifted keysym.
  const size_t at = static_cast<size_t>(code - mMinKeycode) * static_cast<size_t>(mPerKeycode);
  if (at >= mKeysyms.size())
    return 0;
  xcb_keysym_t k0 = mKeysyms[at];
  xcb_keysym_t k1 = mPerKeycode > 1 && at + 1 < mKeysyms.size() ? mKeysyms[at + 1] : 0;
  // A key with only one keysym gets its lower and upper Latin case as the pair, so a letter listed
  // once still shifts.
  if (k1 == 0)
  {
    k1 = ToUpperLatin(k0);
    k0 = ToLowerLatin(k0);
  }
  const bool shift = (state & XCB_MOD_MASK_SHIFT) != 0;
  const bool lock = (state & XCB_MOD_MASK_LOCK) != 0;
  // With Num Lock on and a keypad second keysym, the second is used, and Shift turns it back to
  // the first.
  if (mNumLockMask && (state & mNumLockMask) && IsKeypad(k1))
    return shift ? k0 : k1;
  if (shift)
    return k1;
  // Caps Lock alone upper-cases only Latin letters; other keysyms come back unchanged.
  if (lock)
    return ToUpperLatin(k0);
  return k0;
}

} // namespace iplug::igraphics
