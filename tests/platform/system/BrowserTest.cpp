// The browser seam: addresses reach the installed backend, refused addresses reach nothing, and the
// default backend starts xdg-open with the address as its only argument, never through a shell.
#include "platform/system/Browser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
/** A scratch folder holding a stand-in xdg-open that writes its argument count and arguments. */
struct FakeLauncher
{
    FakeLauncher()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("quandrel-browser-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        const auto script = folder.getChildFile("xdg-open");
        script.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record().getFullPathName() +
                               ".part\"\nmv \"" + record().getFullPathName() + ".part\" \"" +
                               record().getFullPathName() + "\"\n",
                              false, false, "\n");
        script.setExecutePermission(true);
        const char* path = std::getenv("PATH");
        oldPath = path != nullptr ? path : "";
        ::setenv("PATH", (folder.getFullPathName() + ":" + juce::String(oldPath)).toRawUTF8(), 1);
    }
    ~FakeLauncher()
    {
        ::setenv("PATH", oldPath.c_str(), 1);
        folder.deleteRecursively();
    }

    juce::File record() const { return folder.getChildFile("record.txt"); }

    /** The recorded lines, once the detached launcher has written them (up to 10 s). */
    juce::StringArray waitForRecord() const
    {
        for (int i = 0; i < 1000 && !record().existsAsFile(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        juce::StringArray lines;
        lines.addLines(record().loadFileAsString().trimEnd());
        return lines;
    }

    juce::File folder;
    std::string oldPath;
};
} // namespace

TEST(BrowserTest, TheInstalledBackendSeesEveryAddressAndRefusedOnesReachNothing)
{
    browser::RecordingBackend recorder;
    EXPECT_TRUE(browser::open("https://example.invalid/faq#copypaste"));
    EXPECT_FALSE(browser::open(""));
    EXPECT_FALSE(browser::open("--help"));
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.opened[0], "https://example.invalid/faq#copypaste");
}

TEST(BrowserTest, XdgOpenGetsTheAddressAsOneArgumentWithoutAShell)
{
    FakeLauncher launcher;
    // Spaces, quotes and shell syntax that a command line through /bin/sh would act on.
    const juce::String address = "https://example.invalid/a b?q='x'&r=\"y\";touch " +
                                 launcher.folder.getChildFile("injected").getFullPathName() + " $(id)";
    ASSERT_TRUE(browser::open(address));
    const auto lines = launcher.waitForRecord();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[1], address);
    EXPECT_FALSE(launcher.folder.getChildFile("injected").exists());
}

TEST(BrowserTest, AProgramThatCannotBeStartedIsReported)
{
    EXPECT_FALSE(browser::launchDetached("quandrel-no-such-program-here", juce::StringArray("x")));
    EXPECT_FALSE(browser::launchDetached("/nonexistent/folder/program", juce::StringArray("x")));
}
