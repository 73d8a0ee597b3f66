// The plug-in's files are read, replaced and opened for update only as regular files: a named pipe, a
// folder or a device in a file's place is refused at once, named in the message, and left as it is.
#include "platform/files/RegularFile.h"

#include "support/NonRegularFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>

using namespace nonregular;

TEST(RegularFileNonRegularFiles, ReadingReplacingAndOpeningRefuseAtOnceAndLeaveItInPlace)
{
    struct Operation
    {
        const char* name;
        /** Runs the operation on the path and gives its message; fails the test if it succeeded. */
        std::function<std::string(const std::string&)> run;
        /** The message expected: the clause that names the path, or the sentence of a refused write,
            which names the file a link leads to, since a link is replaced where it leads. */
        bool namesTheLinkedFile;
        const char* prefix;
    };
    const Operation operations[] = {
        {"read", [](const std::string& path) {
             const auto read = files::readWholeFile(path);
             EXPECT_EQ(read.status, files::ReadStatus::unreadable);
             EXPECT_TRUE(read.bytes.empty());
             return read.message;
         }, false, ""},
        {"replace", [](const std::string& path) {
             const auto written = files::writeWholeFileAtomically(path, "{}");
             EXPECT_FALSE(written.ok);
             return written.message;
         }, true, "The file "},
        {"open for update", [](const std::string& path) {
             const auto opened = files::openRegularFile(path, O_RDWR | O_CREAT);
             EXPECT_FALSE(opened.handle.isOpen());
             EXPECT_TRUE(opened.notRegular);
             EXPECT_FALSE(opened.missing);
             return opened.message;
         }, false, ""},
    };
    for (const auto& c : cases)
        for (const auto& operation : operations)
        {
            SCOPED_TRACE(std::string(c.name) + " / " + operation.name);
            ScratchFolder scratch("regular-file");
            const auto path = scratch.path() / "data.json";
            plant(path, c.kind);
            const auto before = scratch.names(scratch.path());
            std::string message;
            returnsWithoutWaitingOnAPipe([&] { message = operation.run(path.string()); }, {path});
            const auto named = operation.namesTheLinkedFile && c.kind == Kind::deviceLink ? zeroDevice().string()
                                                                                          : path.string();
            EXPECT_EQ(message, operation.prefix + named + " is " + c.kindText + ", not a regular file");
            EXPECT_TRUE(intact(path, c.kind));
            EXPECT_EQ(scratch.names(scratch.path()), before) << "nothing is written beside it";
        }
}

TEST(RegularFile, AMissingFileIsMadeAndARegularOneOpenedForBlockingUse)
{
    ScratchFolder scratch("regular-file");
    const auto path = (scratch.path() / "data.json.lock").string();
    const auto made = files::openRegularFile(path, O_RDWR | O_CREAT);
    ASSERT_TRUE(made.handle.isOpen()) << made.message;
    EXPECT_EQ(::fcntl(made.handle.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(files::isRegularFile(path));
    EXPECT_TRUE(files::openRegularFile(path, O_RDONLY).handle.isOpen());
    const auto missing = files::openRegularFile((scratch.path() / "none").string(), O_RDONLY);
    EXPECT_TRUE(missing.missing);
    EXPECT_EQ(missing.message, "");
}
