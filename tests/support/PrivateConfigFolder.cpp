// Each test process keeps its preferences in a folder of its own under the scratch configuration
// folder that ctest gives it, so that tests running side by side never read each other's settings
// (an editor test that opens the advanced pane by preference must not open it in another test).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
class PrivateConfigFolder
{
  public:
    PrivateConfigFolder()
    {
        const char* base = std::getenv("XDG_CONFIG_HOME");
        if (base == nullptr || base[0] != '/')
            return;
        mFolder = std::filesystem::path(base) / ("process-" + std::to_string(::getpid()));
        std::error_code error;
        std::filesystem::create_directories(mFolder, error);
        if (error)
        {
            mFolder.clear();
            return;
        }
        ::setenv("XDG_CONFIG_HOME", mFolder.c_str(), 1);
    }
    ~PrivateConfigFolder()
    {
        // A forked child leaves the folder to the process that made it.
        if (mFolder.empty() || ::getpid() != mOwner)
            return;
        std::error_code error;
        std::filesystem::remove_all(mFolder, error);
    }

  private:
    std::filesystem::path mFolder;
    pid_t mOwner = ::getpid();
};

const PrivateConfigFolder privateConfigFolder;
} // namespace
