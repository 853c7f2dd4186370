#pragma once

// Part of the AAX-shaped layer (see AAX.h): an effect's editor object. The host makes one through
// the effect's GUI create procedure, ties it to an effect instance with Initialize and asks it to
// create and delete its view's contents.
//
// Threads: every call on the host's user-interface thread.

#include "AAX.h"

class AAX_CEffectParameters;

class AAX_CEffectGUI
{
public:
  AAX_CEffectGUI() = default;
  virtual ~AAX_CEffectGUI() = default;
  AAX_CEffectGUI(const AAX_CEffectGUI&) = delete;
  AAX_CEffectGUI& operator=(const AAX_CEffectGUI&) = delete;

  // Ties the editor to the instance it shows. AAX_ERROR_NULL_OBJECT without one.
  virtual AAX_Result Initialize(AAX_CEffectParameters* effectParameters);
  // Deletes the view's contents, then unties the editor.
  virtual AAX_Result Uninitialize();

  virtual AAX_Result CreateViewContents() { return AAX_SUCCESS; }
  virtual AAX_Result DeleteViewContents() { return AAX_SUCCESS; }

  // The instance the editor is tied to; null until Initialize.
  AAX_CEffectParameters* GetEffectParameters() const { return mEffectParameters; }

private:
  AAX_CEffectParameters* mEffectParameters = nullptr;
};
