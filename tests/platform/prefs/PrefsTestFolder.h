// A scratch configuration folder for preferences tests: XDG_CONFIG_HOME points at a fresh folder
// for the life of the object (tests of several processes run at once, so each gets its own), with
// helpers to plant and inspect the domain files, and a watch that counts the files the store
// replaces.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

class PrefsTestFolder
{
  public:
    PrefsTestFolder()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "quandrel-prefs-test-XXXXXX").string();
        mRoot = ::mkdtemp(pattern.data());
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            mOldConfig = old;
        ::setenv("XDG_CONFIG_HOME", mRoot.c_str(), 1);
        std::filesystem::create_directories(folder());
    }
    ~PrefsTestFolder()
    {
        if (mOldConfig)
            ::setenv("XDG_CONFIG_HOME", mOldConfig->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code error;
        std::filesystem::remove_all(mRoot, error);
    }
    PrefsTestFolder(const PrefsTestFolder&) = delete;
    PrefsTestFolder& operator=(const PrefsTestFolder&) = delete;

    const std::filesystem::path& root() const { return mRoot; }
    std::filesystem::path folder() const { return mRoot / "Vantrelle"; }
    std::filesystem::path file(const std::string& applicationId) const
    {
        return folder() / (applicationId + ".json");
    }

    static void writeBytes(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string readBytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void plant(const std::string& applicationId, const nlohmann::json& document) const
    {
        writeBytes(file(applicationId), document.dump());
    }
    /** The domain file as JSON; a discarded value when it is absent or does not parse. */
    nlohmann::json document(const std::string& applicationId) const
    {
        if (!std::filesystem::exists(file(applicationId)))
            return nlohmann::json(nlohmann::json::value_t::discarded);
        return nlohmann::json::parse(readBytes(file(applicationId)), nullptr, false);
    }
    /** Names in the folder, sorted. */
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(folder()))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    std::filesystem::path mRoot;
    std::optional<std::string> mOldConfig;
};

/** Records every replacement of a domain file, in order. Each write of the store renames one
    temporary file ".<application id>.json.XXXXXX" over its domain file; the watch sees the
    temporary name leave the folder. (The renames onto the domain file itself cannot be counted:
    the system merges repeated events of the same name.) */
class DomainWriteWatch
{
  public:
    explicit DomainWriteWatch(const std::filesystem::path& folder)
        : mFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (mFd >= 0)
            ::inotify_add_watch(mFd, folder.c_str(), IN_MOVED_FROM);
    }
    ~DomainWriteWatch()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    DomainWriteWatch(const DomainWriteWatch&) = delete;
    DomainWriteWatch& operator=(const DomainWriteWatch&) = delete;

    /** The application ids of the domain files replaced since the last call, in order. */
    std::vector<std::string> take()
    {
        std::vector<std::string> ids;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;)
        {
            const auto n = ::read(mFd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = event->len > 0 ? event->name : "";
                const auto end = name.rfind(".json.");
                if (name.starts_with(".") && end != std::string::npos)
                    ids.push_back(name.substr(1, end - 1));
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return ids;
    }

  private:
    int mFd;
};
