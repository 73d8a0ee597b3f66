/*
 * Checks folder creation on disk under a uniquely named temporary root: threads racing to make one
 * path must all succeed, and a file standing in the path must give a failure.
 */
#include "platform/files/WholeFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

TEST(WholeFile, FoldersMadeByManyAtOnceAreMadeForEach)
{
    // Several instances saving their first preset at the same moment make the same folders; one
    // that finds a level made by another between its check and its mkdir must not fail.
    const auto root = std::filesystem::temp_directory_path() /
                      ("quandrel-folders-test-" + juce::Uuid().toString().toStdString());
    for (int round = 0; round < 50; ++round)
    {
        // The round number gives a path not made yet, so the threads meet missing levels in every
        // round.
        const juce::File folder((root / std::to_string(round) / "Music" / "Vantrelle").string());
        std::vector<juce::Result> results(6, juce::Result::ok());
        std::vector<std::thread> makers;
        // results has its full size before any thread starts, so the references stay valid and
        // each thread writes only its own element.
        for (auto& result : results)
            makers.emplace_back([&result, &folder] { result = files::makeFolders(folder); });
        for (auto& maker : makers)
            maker.join();
        for (const auto& result : results)
            EXPECT_TRUE(result.wasOk()) << "round " << round << ": " << result.getErrorMessage();
        EXPECT_TRUE(folder.isDirectory());
    }
    std::filesystem::remove_all(root);
}

TEST(WholeFile, AFolderBlockedByAFileIsAFailureNamingIt)
{
    const auto root = std::filesystem::temp_directory_path() /
                      ("quandrel-folders-test-" + juce::Uuid().toString().toStdString());
    std::filesystem::create_directories(root);
    const juce::File blocker((root / "Music").string());
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));
    // The message must hold the full path of the folder asked for, not just that of the file in
    // its way.
    const auto made = files::makeFolders(blocker.getChildFile("Vantrelle"));
    EXPECT_TRUE(made.failed());
    EXPECT_TRUE(made.getErrorMessage().contains(blocker.getChildFile("Vantrelle").getFullPathName()));
    std::filesystem::remove_all(root);
}
