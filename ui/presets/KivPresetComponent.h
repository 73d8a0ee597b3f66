// KivPresetComponent: the scrolled list of the preset browser: one section per section of the preset
// controller, stacked from the top, measured as the sum of their heights, stepping the selection with
// the arrow keys.
#pragma once

#include "core/signals/KivSignals.h"
#include "ui/controls/KivMetaComponent.h"
#include "ui/presets/KivHeaderElement.h"
#include "ui/presets/KivPresetController.h"

#include <memory>
#include <vector>

namespace juce
{

/** Message thread only. Takes no clicks itself; its sections and rows do. */
class KivPresetComponent : public KivMetaComponent, public KivSignals::Trackable
{
  public:
    /** Connects the controller's selection signal first (so the list measures before the rows take
        the new index), then builds one section per controller section. */
    explicit KivPresetComponent(std::shared_ptr<KivPresetController> controller);
    ~KivPresetComponent() override;

    /** Down and Right step to the next preset, Up and Left to the previous one, without wrapping;
        false at the ends, for other keys and with no selection, so the key goes on. */
    bool keyPressed(const KeyPress& key) override;
    /** Stacks the sections from the top. */
    void resized() override;

    /** Measures the list and marks everything in it for painting. */
    void OnSelectionChange();
    /** Measures the list: its height becomes the sum of the sections' heights at its width. */
    void resizeIfNeeded();

    std::shared_ptr<KivPresetController> mController;
    std::vector<std::shared_ptr<KivHeaderElement>> mHeaderElements;
};

} // namespace juce
