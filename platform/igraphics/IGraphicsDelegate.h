#pragma once

// What a graphics context needs from its delegate: the parameters by index, the three calls that
// pass an edit made in the editor on to the plug-in and the host, and word of the context's own
// life (made, a frame tick, deleted). Kept as a small interface of its own so that the controls
// can be exercised with a stand-in delegate, and so that the graphics context does not have to
// know the plug-in's editor delegate (IGEditorDelegate implements this interface).

namespace iplug
{
class IParam;
}

namespace iplug::igraphics
{

class IGraphics;

class IGraphicsDelegate
{
public:
  virtual ~IGraphicsDelegate() = default;

  // Null for an index that names no parameter.
  virtual const IParam* GetParamForUI(int paramIdx) const = 0;
  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) = 0;
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue) = 0;
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx) = 0;

  // A context made with this delegate, at the end of its construction: the delegate may give it
  // its settings and start moving its controls.
  virtual void OnGraphicsCreated(IGraphics& /*graphics*/) {}
  // Every frame tick of the context, before its animations and its redraw.
  virtual void OnGraphicsFrame(IGraphics& /*graphics*/) {}
  // The context is being deleted without having let go of its delegate (DetachDelegate).
  virtual void OnGraphicsDeleted(IGraphics& /*graphics*/) {}
};

} // namespace iplug::igraphics
