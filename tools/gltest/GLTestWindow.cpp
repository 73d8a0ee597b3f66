// GLTestWindow: display, window and context set-up, and read-back.
#include "tools/gltest/GLTestWindow.h"

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace juce::gl;

namespace quandrel::gltest
{

namespace
{
std::string problemText;
pid_t serverPid = 0;

void stopServer()
{
    if (serverPid > 0)
    {
        kill(serverPid, SIGTERM);
        waitpid(serverPid, nullptr, 0);
        serverPid = 0;
    }
}

/** Starts Xvfb on a free display number, which it writes to a pipe once it accepts clients. The
    server ends with this process, even when it dies. */
bool startServer()
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        problemText = "no pipe for Xvfb";
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        dup2(fds[1], 3);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "+extension", "GLX",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0)
    {
        close(fds[0]);
        problemText = "no DISPLAY and Xvfb cannot be started";
        return false;
    }
    serverPid = pid;
    std::atexit(stopServer);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty())
    {
        stopServer();
        problemText = "no DISPLAY and Xvfb did not start";
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

/** Makes the window-manager atoms that the framework only looks up: on a bare X server nobody has
    made them yet, and the framework then sets window properties of atom 0, an error that ends the
    process. The connection stays open: an X server that loses its last client resets and forgets
    its atoms. */
bool internWindowManagerAtoms()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        problemText = "cannot open the display";
        return false;
    }
    const char* names[] = {"WM_PROTOCOLS",         "WM_TAKE_FOCUS",
                           "WM_DELETE_WINDOW",     "_NET_WM_PING",
                           "WM_CHANGE_STATE",      "WM_STATE",
                           "_NET_WM_WINDOW_TYPE",  "_NET_WM_STATE",
                           "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL"};
    for (const char* name : names)
        XInternAtom(display, name, False);
    XSync(display, False);
    return true;
}
} // namespace

bool ensureDisplay()
{
    static const bool available = []
    {
        const char* display = std::getenv("DISPLAY");
        if ((display == nullptr || *display == 0) && !startServer())
            return false;
        return internWindowManagerAtoms();
    }();
    return available;
}

const std::string& why()
{
    return problemText;
}

GLTestWindow::GLTestWindow(int widthIn, int heightIn) : width(widthIn), height(heightIn)
{
    if (!ensureDisplay())
    {
        mProblem = why();
        return;
    }
    mFramework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    mWindow = std::make_unique<juce::Component>();
    mWindow->setOpaque(true);
    mWindow->setBounds(0, 0, width, height);
    mWindow->addToDesktop(0);
    mWindow->setVisible(true);
    if (mWindow->getPeer() == nullptr)
    {
        mProblem = "no window on the display";
        return;
    }
    context.setOpenGLVersionRequired(juce::OpenGLContext::openGL3_2);
    context.setComponentPaintingEnabled(false);
    context.setContinuousRepainting(false);
    context.attachTo(*mWindow);

    // The first job waits with a time limit: a context that cannot start never runs it.
    struct Probe
    {
        juce::WaitableEvent done;
        std::string version;
    };
    auto probe = std::make_shared<Probe>();
    context.executeOnGLThread(
        [probe](juce::OpenGLContext&)
        {
            if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION)))
                probe->version = text;
            probe->done.signal();
        },
        false);
    if (!probe->done.wait(20000))
    {
        mProblem = "the OpenGL context did not start";
        return;
    }
    mReady = true;
}

GLTestWindow::~GLTestWindow()
{
    context.detach();
    mWindow.reset();
    mFramework.reset();
}

void GLTestWindow::run(const std::function<void()>& work)
{
    context.executeOnGLThread([&work](juce::OpenGLContext&) { work(); }, true);
}

std::vector<std::uint32_t> GLTestWindow::readPixels(int x, int y, int w, int h, int targetHeight)
{
    std::vector<std::uint32_t> bottomUp(std::size_t(w) * std::size_t(h));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(x, targetHeight - y - h, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint32_t> topDown(bottomUp.size());
    for (int row = 0; row < h; ++row)
        std::copy_n(bottomUp.begin() + std::ptrdiff_t(row) * w, w,
                    topDown.begin() + std::ptrdiff_t(h - 1 - row) * w);
    return topDown;
}

} // namespace quandrel::gltest
