#pragma once

// What the graphics layer needs from the editor delegate: the parameters by index and the three
// calls that pass an edit made in the editor on to the plug-in and the host. Kept as a small
// interface of its own so that the controls can be exercised with a stand-in delegate, and so
// that the delegate class does not have to know about drawing. DelegateLink adapts any delegate
// class that has these member functions.

namespace iplug {
class IParam;
}

namespace iplug::igraphics {

class IGraphicsDelegate {
public:
  virtual ~IGraphicsDelegate() = default;

  // Null for an index that names no parameter.
  virtual const IParam* GetParamForUI(int paramIdx) const = 0;
  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) = 0;
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue) = 0;
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx) = 0;
  // The window's new size in pixels after a resize that the platform window should follow.
  virtual void EditorResizeFromUI(int /*viewWidth*/, int /*viewHeight*/) {}
};

template <class Delegate>
class DelegateLink final : public IGraphicsDelegate {
public:
  explicit DelegateLink(Delegate& d) : mDelegate(d) {}

  const IParam* GetParamForUI(int paramIdx) const override {
    if (paramIdx < 0 || paramIdx >= mDelegate.NParams()) return nullptr;
    return mDelegate.GetParam(paramIdx);
  }
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override { mDelegate.BeginInformHostOfParamChangeFromUI(paramIdx); }
  void SendParameterValueFromUI(int paramIdx, double v) override { mDelegate.SendParameterValueFromUI(paramIdx, v); }
  void EndInformHostOfParamChangeFromUI(int paramIdx) override { mDelegate.EndInformHostOfParamChangeFromUI(paramIdx); }

private:
  Delegate& mDelegate;
};

}  // namespace iplug::igraphics
