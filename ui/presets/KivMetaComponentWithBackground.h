// KivMetaComponentWithBackground: a container of painted children that draws its own background
// through a painter of its own (the preset panel, its sections, the dialog viewer).
#pragma once

#include "ui/controls/KivMetaComponent.h"

namespace juce
{

/** The container itself paints nothing in skiaPaint: its background comes from the painter that
    the derived class installs with setPainter. Message thread. */
class KivMetaComponentWithBackground : public KivMetaComponent
{
  public:
    ~KivMetaComponentWithBackground() override = default;
    void skiaPaint(gfx::Canvas*) override {}

  protected:
    KivMetaComponentWithBackground() = default;
};

} // namespace juce
