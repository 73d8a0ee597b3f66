// KivSketchSetFactory: the window's sketch set is the product's.
#include "ui/sketches/KivSketchSetFactory.h"

#include "ui/sketches/ZYL0717KivSketch.h"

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
    return std::make_unique<ZYL0717KivSketch>(visual, audio, std::move(channel));
}

} // namespace KivSketchSetFactory
