// KivSketchSetFactory: where every sketch set of the editor is made, so that the product's set (and a
// test's recording set) comes from one place.
#pragma once

#include "ui/sketches/KivSketchAbstract.h"

#include <functional>
#include <memory>

namespace KivSketchSetFactory
{

using Maker = std::function<std::unique_ptr<KivSketchAbstract>(
    const ZYLSketch::VisualParams&, const ZYLSketch::AudioParams&, std::shared_ptr<MeterMessaging>)>;

/** A new set for the window. Render thread, under the sketch host's mutex. */
std::unique_ptr<KivSketchAbstract> make(const ZYLSketch::VisualParams& visual, const ZYLSketch::AudioParams& audio,
                                        std::shared_ptr<MeterMessaging> channel);

/** Test seam: when set, make() calls it instead of making the base set. Set it while no editor exists. */
Maker& testMaker();

} // namespace KivSketchSetFactory
