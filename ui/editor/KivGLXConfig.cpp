// KivGLXConfig: asks GLX on a connection of its own, the way the framework chooses its configuration,
// once per display and format.
#include "ui/editor/KivGLXConfig.h"

#include "platform/NeverDestroyed.h"
#include "ui/editor/KivDisplayErrors.h"

#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xlib.h>

#include <mutex>
#include <string>
#include <vector>

namespace KivGLXConfig
{

namespace
{
struct Answer
{
    std::string displayName;
    PixelFormat format;
    bool fits = false;
};
std::mutex answersMutex;
// Never destroyed: an editor may still be opened while the exit handlers run.
NeverDestroyed<std::vector<Answer>> answers;

bool sameFormat(const PixelFormat& a, const PixelFormat& b) noexcept
{
    return a.colourBits == b.colourBits && a.alphaBits == b.alphaBits && a.depthBits == b.depthBits &&
           a.multisamplingLevel == b.multisamplingLevel;
}

/** Makes and drops a 3.2 core context on config, noting the error a driver that cannot make one
    raises. The connection's errors are kept from the process-wide handler (the host's, which could
    end the process), so that handler is never replaced, not even for a moment. */
bool coreContextCanBeMade(Display* display, GLXFBConfig config)
{
    const auto create = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (create == nullptr)
        return false;
    const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 2,
                              GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
    XSync(display, False);
    const auto errorsBefore = KivDisplayErrors::dropped(display);
    GLXContext context = create(display, config, nullptr, True, attributes);
    XSync(display, False);
    const bool failed = KivDisplayErrors::dropped(display) != errorsBefore;
    if (context != nullptr)
        glXDestroyContext(display, context);
    return context != nullptr && !failed;
}
} // namespace

bool fitsPixelFormat(const PixelFormat& format)
{
    // An X server's configurations stay as they are while it runs, and each connection asked
    // anew makes the GL dispatch library (libglvnd) record every configuration it returns on that
    // connection for the rest of the process: about 3 KB for each editor opened. So the display is
    // asked once per process for each format.
    const std::string displayName = XDisplayName(nullptr);
    std::lock_guard lock(answersMutex);
    for (const auto& answer : answers.get())
        if (answer.displayName == displayName && sameFormat(answer.format, format))
            return answer.fits;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    KivDisplayErrors::keepFromProcessHandler(display);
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
            fits = count > 0 && coreContextCanBeMade(display, configs[0]);
            XFree(configs);
        }
    }
    XCloseDisplay(display);
    answers->push_back({displayName, format, fits});
    return fits;
}

} // namespace KivGLXConfig
