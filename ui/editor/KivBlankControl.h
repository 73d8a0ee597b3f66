// KivBlankControl: a control that only holds its parameter's value, for a record that shows nothing:
// the base control with its base painter, given no place in the window.
#pragma once

#include "ui/controls/KivControl.h"

namespace juce
{

class KivBlankControl : public KivControl
{
  public:
    KivBlankControl(KivAudioParameter& parameter, std::uint32_t index, const KiParameter& record)
        : KivControl(parameter, index, KivControlConfig{0, false, true, false}, record)
    {
    }
};

} // namespace juce
