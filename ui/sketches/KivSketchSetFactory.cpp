// KivSketchSetFactory: the window's sketch set is the product's.
#include "ui/sketches/KivSketchSetFactory.h"

#include "platform/NeverDestroyed.h"
#include "ui/sketches/ZYL0717KivSketch.h"

namespace KivSketchSetFactory
{

Maker& testMaker()
{
    // Never destroyed: an editor may still be opened while the exit handlers run.
    static NeverDestroyed<Maker> maker;
    return maker.get();
}

std::unique_ptr<KivSketchAbstract> make(const ZYLSketch::VisualParams& visual, const ZYLSketch::AudioParams& audio,
                                        std::shared_ptr<MeterMessaging> channel)
{
    if (const auto& maker = testMaker())
        return maker(visual, audio, std::move(channel));
    return std::make_unique<ZYL0717KivSketch>(visual, audio, std::move(channel));
}

} // namespace KivSketchSetFactory
