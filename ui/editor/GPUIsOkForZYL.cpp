// GPUIsOkForZYL: decided once per process.
#include "ui/editor/GPUIsOkForZYL.h"

bool GPUIsOkForZYL()
{
    // Every mode rasterises on the processor and hands finished images to the OpenGL context, which
    // any context of version 3.2 or later can show; the editor falls back to the framework's own
    // painting when it cannot make one. So no machine is refused here.
    static const bool ok = true;
    return ok;
}
