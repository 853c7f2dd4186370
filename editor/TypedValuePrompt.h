#pragma once

// Shared by the editor's slider and knob: a double click opens the typed-value entry. The AAX
// build's entry box draws its text a quarter larger (as its platform text box needs); the
// control's own text size is put back at once.

#include "IControl.h"

namespace quorvane_editor
{

#if defined(QV_API_AAX)
inline constexpr bool kEnlargedEntryText = true;
#else
inline constexpr bool kEnlargedEntryText = false;
#endif

// Opens the entry for valIdx with text (the control's own style) temporarily enlarged when asked.
template <class Control>
void PromptWithEntrySize(Control& control, iplug::igraphics::IText& text, int valIdx, bool enlarge = kEnlargedEntryText)
{
  const float size = text.mSize;
  if (enlarge)
    text.mSize = static_cast<float>(static_cast<double>(size) * 1.25);
  control.PromptUserInput(valIdx);
  text.mSize = size;
}

} // namespace quorvane_editor
