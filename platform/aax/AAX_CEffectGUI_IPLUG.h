#pragma once

// iplug::AAX_CEffectGUI_IPLUG: the framework's AAX editor object. The effect's GUI create
// procedure makes one, not yet tied to any instance; the host ties it with Initialize. Creating
// the view's contents opens the instance's editor (the plug-in's graphics factory and layout);
// deleting them closes it and frees the graphics context.
//
// Threads: the host's user-interface thread.

#include "AAX_CEffectGUI.h"

namespace iplug
{

class IPlugAAX;
namespace igraphics
{
class IGraphics;
}

class AAX_CEffectGUI_IPLUG : public AAX_CEffectGUI
{
public:
  AAX_CEffectGUI_IPLUG() = default;
  ~AAX_CEffectGUI_IPLUG() override;

  // AAX_ERROR_NULL_OBJECT when the editor is tied to no framework instance or the plug-in makes
  // no graphics context. A second call while the view exists does nothing.
  AAX_Result CreateViewContents() override;
  AAX_Result DeleteViewContents() override;

  // The framework instance the editor is tied to; null before Initialize or for another effect.
  IPlugAAX* GetPlug() const;
  // The open editor's graphics context, null while there is no view.
  igraphics::IGraphics* GetGraphics() const { return mGraphics; }

private:
  igraphics::IGraphics* mGraphics = nullptr;
};

} // namespace iplug
