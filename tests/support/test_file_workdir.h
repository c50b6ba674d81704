#pragma once
// A fresh temporary working directory for a test: created and entered on construction, left and removed
// (with everything in it) on destruction, so tests that write relative paths never touch the build tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class TempWorkDir {
public:
    TempWorkDir() {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            previous_ = cwd;
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            path_ = pattern;
            if (chdir(path_.c_str()) != 0)
                path_.clear();
        }
        if (path_.empty())
            ADD_FAILURE() << "could not make and enter a temporary directory";
    }
    ~TempWorkDir() {
        if (!previous_.empty() && chdir(previous_.c_str()) != 0)
            perror("chdir back");
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string previous_;
    std::string path_;
};

inline std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_whole_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
