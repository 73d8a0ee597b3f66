// KivSketchSetFactory: the window's sketch set. No sketches are drawn yet: the set is the base one.
#include "ui/sketches/KivSketchSetFactory.h"

namespace KivSketchSetFactory
{

Maker& testMaker()
{
    static Maker maker;
    return maker;
}

std::unique_ptr<KivSketchAbstract> make(const ZYLSketch::VisualParams& visual, const ZYLSketch::AudioParams& audio,
                                        std::shared_ptr<MeterMessaging> channel)
{
    if (const auto& maker = testMaker())
        return maker(visual, audio, std::move(channel));
    return std::make_unique<KivSketchAbstract>(visual, audio, std::move(channel));
}

} // namespace KivSketchSetFactory
