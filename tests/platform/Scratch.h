#pragma once

// A scratch folder of the test's own under the system's temporary folder, removed with
// everything in it when the object goes. Standard C++ only: these tests also run on Windows.

#include "platform/SystemSession.h"

#include <filesystem>
#include <fstream>
#include <string>

class Scratch {
public:
    Scratch()
    {
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path()
            / ("system-test-" + std::to_string(os::currentProcessId()) + '-' + std::to_string(++serial));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(const std::string& name, const std::string& contents) const
    {
        std::ofstream(path_ / name, std::ios::binary) << contents;
        return path_ / name;
    }
    static std::string read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    std::filesystem::path path_;
};

// A device every system has, for the kinds a reader must refuse.
#ifdef _WIN32
inline const std::filesystem::path kDevice = "NUL";
#else
inline const std::filesystem::path kDevice = "/dev/null";
#endif
