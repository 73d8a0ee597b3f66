/*
 * Builds small imitation system trees in scratch folders and checks what readMachineFacts makes of
 * them when given such a folder as its root. Each case writes or plants the files it needs under a
 * fresh FakeRoot, reads the facts once and compares them; the folder goes away with the object.
 * Where the processor file gives no core layout, the expected core count comes from the running
 * machine through online(), so those results differ from host to host. One case reads the real
 * system and can therefore check only bounds.
 */
#include "platform/system/MachineFacts.h"

#include "support/NonRegularFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace
{
/** A scratch root folder holding the system files a case gives. */
struct FakeRoot
{
    FakeRoot()
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string that
        // outlives the call.
        auto pattern = (std::filesystem::temp_directory_path() / "quandrel-machine-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~FakeRoot() { std::filesystem::remove_all(path); }
    void write(const std::string& relative, const std::string& text) const
    {
        // An output stream creates a file but not its parent folders, so these must exist first.
        std::filesystem::create_directories((path / relative).parent_path());
        std::ofstream(path / relative) << text;
    }
    std::filesystem::path path;
};

/** One cpuinfo block per logical processor of sockets x cores x threads. */
std::string cpuinfo(int sockets, int cores, int threads, bool withTopology = true)
{
    std::string text;
    int processor = 0;
    for (int s = 0; s < sockets; ++s)
        for (int c = 0; c < cores; ++c)
            for (int t = 0; t < threads; ++t)
            {
                text += "processor\t: " + std::to_string(processor++) + "\n";
                text += "vendor_id\t: GenuineIntel\n";
                text += "model name\t: Test CPU " + std::to_string(s) + " @ 3.00GHz\n";
                if (withTopology)
                {
                    text += "physical id\t: " + std::to_string(s) + "\n";
                    // Core ids have gaps (0, 2, 4, 6 for four cores) and repeat on each socket.
                    // For 2 x 4 x 2 that makes 16 blocks, 4 distinct core ids and 8 distinct
                    // socket and core pairs, so only counting the pairs gives the expected 8.
                    text += "core id\t\t: " + std::to_string(c * 2) + "\n";
                }
                text += "flags\t\t: fpu sse sse2\n\n";
            }
    return text;
}

int online()
{
    return int(::sysconf(_SC_NPROCESSORS_ONLN));
}
} // namespace

TEST(MachineFacts, ProcessorNameAndPhysicalCores)
{
    struct Case
    {
        const char* what;
        std::string cpuinfo;
        std::string processor;
        int cores;
    };
    // Without topology lines the expected count is the machine's online processors, not the three
    // blocks in the text. A block with ids but no model name still counts as one core, so the two
    // facts fail independently.
    const Case cases[] = {
        {"2 sockets x 4 cores x 2 threads", cpuinfo(2, 4, 2), "Test CPU 0 @ 3.00GHz", 8},
        {"1 socket x 6 cores", cpuinfo(1, 6, 1), "Test CPU 0 @ 3.00GHz", 6},
        {"no topology (a virtual machine)", cpuinfo(1, 3, 1, false), "Test CPU 0 @ 3.00GHz", online()},
        {"no model name", "processor\t: 0\nphysical id\t: 0\ncore id\t: 0\n", machine::unknownText, 1},
        {"empty file", "", machine::unknownText, online()},
    };
    for (const auto& c : cases)
    {
        FakeRoot root;
        root.write("proc/cpuinfo", c.cpuinfo);
        const auto facts = machine::readMachineFacts(root.path.string());
        EXPECT_EQ(facts.processor, c.processor) << c.what;
        EXPECT_EQ(facts.cores, c.cores) << c.what;
    }
}

TEST(MachineFacts, ModelFromTheFirmwareTables)
{
    struct Case
    {
        const char* vendor;
        const char* product;
        std::string model;
    };
    // The trailing newlines must be gone from the result, and a missing vendor must not leave a
    // space in front of the product.
    const Case cases[] = {
        {"Example Computers Inc.\n", "Model 7 Pro\n", "Example Computers Inc. Model 7 Pro"},
        {nullptr, "Model 7\n", "Model 7"},
        {nullptr, nullptr, machine::unknownText},
    };
    for (const auto& c : cases)
    {
        FakeRoot root;
        // Null means that the file does not exist at all, which is a different case from an empty
        // file.
        if (c.vendor != nullptr)
            root.write("sys/class/dmi/id/sys_vendor", c.vendor);
        if (c.product != nullptr)
            root.write("sys/class/dmi/id/product_name", c.product);
        EXPECT_EQ(machine::readMachineFacts(root.path.string()).model, c.model);
    }
}

TEST(MachineFacts, NothingReadableGivesUnknownAndTheKernelRelease)
{
    FakeRoot root;
    // The root itself is absent here, yet the system name is still filled in, since it is expected
    // to match uname and not a file under the root.
    const auto facts = machine::readMachineFacts((root.path / "nothing-here").string());
    EXPECT_EQ(facts.processor, machine::unknownText);
    EXPECT_EQ(facts.model, machine::unknownText);
    EXPECT_EQ(facts.cores, online());
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(facts.os, std::string("Linux ") + names.release);
}

TEST(MachineFacts, ThisMachine)
{
    const auto facts = machine::readMachineFacts();
    EXPECT_FALSE(facts.processor.empty());
    EXPECT_GE(facts.cores, 1);
    EXPECT_LE(facts.cores, online());
    // A host that has either file may give any model text, so the value is checked only when both
    // are absent.
    if (!std::filesystem::exists("/sys/class/dmi/id/sys_vendor") &&
        !std::filesystem::exists("/sys/class/dmi/id/product_name"))
    {
        EXPECT_EQ(facts.model, machine::unknownText);
    }
}

TEST(MachineFacts, NonRegularFilesInPlaceOfTheSystemFilesAreRefusedAtOnceAsUnknown)
{
    for (const auto& c : nonregular::cases)
    {
        SCOPED_TRACE(c.name);
        FakeRoot root;
        const std::vector<std::filesystem::path> files = {root.path / "proc/cpuinfo",
                                                          root.path / "sys/class/dmi/id/sys_vendor",
                                                          root.path / "sys/class/dmi/id/product_name"};
        for (const auto& file : files)
            nonregular::plant(file, c.kind);
        // Declared outside the lambda so that the result can be checked after the guarded call
        // returns.
        machine::MachineFacts facts;
        // Opening a named pipe for reading normally blocks until a writer appears, so a plain call
        // could hang the whole test run.
        nonregular::returnsWithoutWaitingOnAPipe([&] { facts = machine::readMachineFacts(root.path.string()); },
                                                 files);
        EXPECT_EQ(facts.processor, machine::unknownText);
        EXPECT_EQ(facts.model, machine::unknownText);
        EXPECT_EQ(facts.cores, online());
        // Reading must also leave the planted entries as they were, neither replaced nor removed.
        for (const auto& file : files)
            EXPECT_TRUE(nonregular::intact(file, c.kind)) << file;
    }
}
