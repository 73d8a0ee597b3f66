// KivGLXConfig: asks GLX on a connection of its own, the way the framework chooses its configuration.
#include "ui/editor/KivGLXConfig.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

namespace KivGLXConfig
{

bool fitsPixelFormat(const PixelFormat& format)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    int errorBase = 0;
    int eventBase = 0;
    bool fits = false;
    if (glXQueryExtension(display, &errorBase, &eventBase))
    {
        const int attributes[] = {GLX_RENDER_TYPE,  GLX_RGBA_BIT,       GLX_DOUBLEBUFFER, True,
                                  GLX_RED_SIZE,     format.colourBits,  GLX_GREEN_SIZE,   format.colourBits,
                                  GLX_BLUE_SIZE,    format.colourBits,  GLX_ALPHA_SIZE,   format.alphaBits,
                                  GLX_DEPTH_SIZE,   format.depthBits,   GLX_X_RENDERABLE, True,
                                  None};
        int count = 0;
        if (GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count))
        {
            fits = count > 0;
            XFree(configs);
        }
    }
    XCloseDisplay(display);
    return fits;
}

} // namespace KivGLXConfig
