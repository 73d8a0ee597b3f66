// X errors on the plug-in's display connections never reach the process-wide error handler, which is
// the host's and stays in place; errors on the host's own connections still do. The editor's case is
// the one hosts met: a window manager unmaps the host's window between the framework's check that the
// editor's window is viewable and its focus request on a press, in a process whose handler ends it on
// any error.
#include "EditorTestRig.h"

#include "support/FrameworkX.h"
#include "support/XWindowState.h"
#include "ui/editor/KivDisplayErrors.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// Last: X's macros clash with the plug-in's names.
#include <X11/Xlib.h>

using namespace juce;
using editortest::ScopedPrefs;

namespace
{
/** The errors the process-wide handler was handed: the display and the error code. */
std::vector<std::pair<::Display*, int>>& handled()
{
    static std::vector<std::pair<::Display*, int>> errors;
    return errors;
}

int recordError(::Display* display, XErrorEvent* error)
{
    handled().emplace_back(display, int(error->error_code));
    return 0;
}

/** As strict as GTK2's handler outside a trap: any error ends the process. */
int endOnAnyError(::Display*, XErrorEvent* error)
{
    std::fprintf(stderr, "X error %d (request %d) reached the process-wide handler\n", int(error->error_code),
                 int(error->request_code));
    std::_Exit(70);
}

/** A window made and destroyed on the display: a request naming it fails with BadWindow. */
::Window goneWindow(::Display* display)
{
    const auto window = ::XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    ::XDestroyWindow(display, window);
    ::XSync(display, False);
    return window;
}
} // namespace

TEST(KivDisplayErrors, ErrorsOfAKeptConnectionAreDroppedAndOtherConnectionsStillReachTheHandler)
{
    if (!quandrel::gltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    const auto previous = ::XSetErrorHandler(recordError);
    handled().clear();
    ::Display* kept = ::XOpenDisplay(nullptr);
    ::Display* hosts = ::XOpenDisplay(nullptr);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(hosts, nullptr);
    KivDisplayErrors::keepFromProcessHandler(kept);
    KivDisplayErrors::keepFromProcessHandler(kept); // a second call changes nothing

    for (int i = 0; i < 2; ++i)
        ::XMapWindow(kept, goneWindow(kept));
    ::XSync(kept, False);
    EXPECT_EQ(KivDisplayErrors::dropped(kept), 2u);
    EXPECT_TRUE(handled().empty()) << "an error of the kept connection reached the handler";

    ::XMapWindow(hosts, goneWindow(hosts));
    ::XSync(hosts, False);
    ASSERT_EQ(handled().size(), 1u) << "the host's own error must reach its handler";
    EXPECT_EQ(handled()[0], std::make_pair(hosts, int(BadWindow)));
    EXPECT_EQ(KivDisplayErrors::dropped(hosts), 0u);

    // A closed connection is forgotten: one opened afterwards (possibly at the same address) is not
    // kept until asked.
    ::XCloseDisplay(kept);
    ::Display* later = ::XOpenDisplay(nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(KivDisplayErrors::dropped(later), 0u);
    ::XMapWindow(later, goneWindow(later));
    ::XSync(later, False);
    EXPECT_EQ(handled().size(), 2u);

    ::XCloseDisplay(later);
    ::XCloseDisplay(hosts);
    EXPECT_EQ(::XSetErrorHandler(previous), recordError) << "the process-wide handler was replaced";
}

TEST(KivDisplayErrors, AFocusRequestFailingAsTheHostsWindowIsUnmappedEndsNothing)
{
    ScopedPrefs restore;
    editortest::EmbeddedRig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(rig.openEmbedded());
    auto& editor = *rig.editor;
    auto& host = rig.host;

    auto* framework = quandrel::test::frameworkDisplay();
    const auto droppedBefore = KivDisplayErrors::dropped(framework);
    const auto previousHandler = ::XSetErrorHandler(endOnAnyError);
    {
        // The framework found the editor's window viewable; the host's window is unmapped just before
        // the focus request goes out, as a window manager's desktop switch or minimising can do.
        const auto hostWindow = ::Window(reinterpret_cast<std::uintptr_t>(host.getWindowHandle()));
        quandrel::test::FocusRequestHook unmapFirst(
            [hostWindow, first = true]() mutable
            {
                if (!std::exchange(first, false))
                    return;
                ::Display* manager = ::XOpenDisplay(nullptr);
                ::XUnmapWindow(manager, hostWindow);
                ::XSync(manager, False);
                ::XCloseDisplay(manager);
            });

        // A press on the editor: the framework brings its window to the front and asks for the focus.
        const auto at = editor.getLocalBounds().getCentre();
        (void)std::system(("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                           " click 1 >/dev/null 2>&1")
                              .c_str());
        const bool failed = quandrel::test::runMessagesUntil(
            [&]
            {
                quandrel::test::syncFrameworkDisplay();
                return unmapFirst.requests() > 0 && KivDisplayErrors::dropped(framework) > droppedBefore;
            });
        EXPECT_GT(unmapFirst.requests(), 0) << "the press asked for no focus";
        EXPECT_TRUE(failed) << "the focus request did not fail";
    }
    EXPECT_EQ(::XSetErrorHandler(previousHandler), endOnAnyError) << "the process-wide handler was replaced";
    rig.close();
}
