#pragma once
// For targets that write files: the fuzzer then runs in a private temporary directory, removed at exit,
// and every path among its arguments (corpus folders and files, -artifact_prefix=, -exact_artifact_path=,
// -dict=) is first made absolute, so the target works the same from whatever directory it is started in.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

inline void fuzz_enter_private_dir(int* argc, char*** argv, const char* name) {
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    static std::string dir;
    const std::string cwd = std::filesystem::current_path().string();
    auto absolute = [&cwd](const std::string& path) { return path.empty() || path[0] == '/' ? path : cwd + "/" + path; };
    bool prefix = false;
    for (int i = 0; i < *argc; i++) {
        std::string a = (*argv)[i];
        if (i > 0 && !a.empty() && a[0] != '-') {
            a = absolute(a);
        } else {
            for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
                if (a.rfind(flag, 0) == 0) {
                    a = flag + absolute(a.substr(strlen(flag)));
                    prefix |= strcmp(flag, "-artifact_prefix=") == 0;
                }
            }
        }
        args.push_back(a);
    }
    // Crash inputs land where the fuzzer was started, not in the directory that is removed at exit.
    if (!prefix)
        args.push_back("-artifact_prefix=" + cwd + "/");
    for (std::string& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();

    dir = (std::filesystem::temp_directory_path() / (std::string("tarnwick-fuzz-") + name + "-XXXXXX")).string();
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0)
        abort();
    atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
}
