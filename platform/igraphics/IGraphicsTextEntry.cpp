// The graphics context's typed-value entry: the box a control opens for typing a value
// (CreateTextEntry), the keys that edit its text, and its drawing. The text stays well-formed
// UTF-8: the caret moves by whole characters, and typed text keeps only printable characters.

#include "IGraphics.h"
#include "Utf8.h"

#include <string>
#include <string_view>

namespace iplug::igraphics
{

bool IGraphics::OnKeyDown(float, float, const IKeyPress& key)
{
  if (!mTextEntry)
    return false;
  TextEntry& e = *mTextEntry;
  auto replaceSelection = [&] {
    if (e.allSelected)
    {
      e.str.clear();
      e.caret = 0;
      e.allSelected = false;
    }
  };
  switch (key.vk)
  {
  case EVKey::Return:
  case EVKey::Tab: CommitTextEntry(); return true;
  case EVKey::Escape: CancelTextEntry(); return true;
  case EVKey::Backspace:
    if (e.allSelected)
      replaceSelection();
    else if (e.caret > 0)
    {
      const size_t p = PrevUtf8Char(e.str, e.caret);
      e.str.erase(p, e.caret - p);
      e.caret = p;
    }
    break;
  case EVKey::Delete:
    if (e.allSelected)
      replaceSelection();
    else if (e.caret < e.str.size())
      e.str.erase(e.caret, NextUtf8Char(e.str, e.caret) - e.caret);
    break;
  case EVKey::Left:
    e.allSelected = false;
    e.caret = PrevUtf8Char(e.str, e.caret);
    break;
  case EVKey::Right:
    e.allSelected = false;
    e.caret = NextUtf8Char(e.str, e.caret);
    break;
  case EVKey::Home:
    e.allSelected = false;
    e.caret = 0;
    break;
  case EVKey::End:
    e.allSelected = false;
    e.caret = e.str.size();
    break;
  case EVKey::None:
  {
    // Printable, well-formed text only; control characters, stray bytes and overlong input
    // are dropped.
    std::string t;
    for (char ch : ValidUtf8(key.utf8))
      if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F)
        t.push_back(ch);
    if (t.empty())
      return true;
    replaceSelection();
    if (e.str.size() + t.size() > 64)
      return true;
    e.str.insert(e.caret, t);
    e.caret += t.size();
    break;
  }
  }
  if (e.control)
    e.control->SetDirty(false);
  return true;
}

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const std::string& str,
                                int valIdx)
{
  if (mTextEntry)
    CancelTextEntry();
  TextEntry e;
  e.control = &control;
  e.valIdx = valIdx;
  e.text = text;
  e.text.mVAlign = EVAlign::Middle;
  e.bounds = bounds;
  e.str = str;
  e.caret = str.size();
  e.allSelected = true;
  mTextEntry = std::move(e);
  control.SetDirty(false);
}

void IGraphics::CommitTextEntry()
{
  if (!mTextEntry)
    return;
  TextEntry e = std::move(*mTextEntry);
  mTextEntry.reset();
  if (e.control)
  {
    e.control->OnTextEntryCompletion(e.str.c_str(), e.valIdx);
    e.control->SetDirty(false);
  }
}

void IGraphics::CancelTextEntry()
{
  if (!mTextEntry)
    return;
  IControl* c = mTextEntry->control;
  mTextEntry.reset();
  if (c)
    c->SetDirty(false);
}

void IGraphics::DrawTextEntry()
{
  if (!mTextEntry)
    return;
  const TextEntry& e = *mTextEntry;
  FillRect(e.text.mTextEntryBGColor, e.bounds);
  IText t = e.text;
  t.mFGColor = e.text.mTextEntryFGColor;
  // One measurement places the selection, the text and the caret.
  const MeasuredText measured = MeasureForDrawing(t, e.str.c_str());
  const float x0 = TextOrigin(t, e.bounds, measured.metrics).x;
  if (e.allSelected && !e.str.empty())
    FillRect(IColor(255, 180, 210, 255), IRECT(x0, e.bounds.T + 1.f, x0 + measured.metrics.advance, e.bounds.B - 1.f));
  if (*measured.str)
    DrawMeasuredText(t, measured, e.bounds, nullptr);
  if (!e.allSelected)
  {
    // The text before the caret, of the text as drawn (up to a NUL, if one slipped in).
    const TextMetrics pre = mFonts.Measure(t, std::string_view(e.str.c_str()).substr(0, e.caret));
    DrawLine(t.mFGColor, x0 + pre.advance, e.bounds.T + 2.f, x0 + pre.advance, e.bounds.B - 2.f);
  }
}

} // namespace iplug::igraphics
