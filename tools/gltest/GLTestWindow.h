// A window with the framework's OpenGL 3.2 context, for tests and benchmarks that draw with OpenGL:
// it finds or starts an X display, attaches the context and runs code on the context's render thread.
#pragma once

#include "ui/graphics/KivOpenGLContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quandrel::gltest
{

/** Makes sure this process has an X display: the one DISPLAY names, else an Xvfb started here
    (`Xvfb -screen 0 1280x800x24 +extension GLX`, stopped by its pid when the process ends). False
    when there is none and Xvfb cannot be started; why() says what failed. Call before the framework
    opens its display. */
bool ensureDisplay();
const std::string& why();

/** A desktop window of width x height at the screen's top-left corner with a KivOpenGLContext
    attached (OpenGL 3.2 core, no component painting, no renderer). Made and used on the message
    thread. */
class GLTestWindow
{
  public:
    GLTestWindow(int width, int height);
    ~GLTestWindow();
    GLTestWindow(const GLTestWindow&) = delete;
    GLTestWindow& operator=(const GLTestWindow&) = delete;

    /** Whether the context runs; when false, run() must not be called (tests skip). */
    bool ready() const noexcept { return mReady; }
    const std::string& problem() const noexcept { return mProblem; }

    /** Runs work on the render thread with the context current and waits for it. The framework
        swaps buffers after each call, so draw and read back within one call. */
    void run(const std::function<void()>& work);

    /** On the render thread: the bound framebuffer's pixels of the rectangle (y counted down from
        the top of a target of targetHeight), as premultiplied ARGB words, rows top to bottom. */
    static std::vector<std::uint32_t> readPixels(int x, int y, int width, int height, int targetHeight);

    juce::KivOpenGLContext context;
    int width;
    int height;

  private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> mFramework;
    std::unique_ptr<juce::Component> mWindow;
    bool mReady = false;
    std::string mProblem;
};

} // namespace quandrel::gltest
