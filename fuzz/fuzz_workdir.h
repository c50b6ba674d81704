#pragma once
// Lets a fuzz target run from any working directory while it writes files of its own: the paths among
// the arguments (corpus folders, inputs, -artifact_prefix, -exact_artifact_path, -dict) become
// absolute, crash files go to the caller's directory unless told otherwise, a -max_len is added when
// none is given, and the target then works in a private temporary directory, removed at exit.
// Call from LLVMFuzzerInitialize.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

inline void fuzz_workdir_enter(int* argc, char*** argv, const char* name, int max_len) {
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    static std::string dir;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        abort();
    auto absolute = [&](const std::string& path) {
        return path.empty() || path[0] == '/' ? path : std::string(cwd) + "/" + path;
    };
    bool prefix = false, length = false;
    for (int i = 0; i < *argc; i++) {
        std::string a = (*argv)[i];
        if (i > 0 && !a.empty() && a[0] != '-') {
            a = absolute(a);
        } else {
            for (const char* option : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
                size_t n = strlen(option);
                if (a.compare(0, n, option) == 0)
                    a = option + absolute(a.substr(n));
            }
        }
        prefix |= a.rfind("-artifact_prefix=", 0) == 0;
        length |= a.rfind("-max_len=", 0) == 0;
        args.push_back(a);
    }
    if (!prefix)
        args.push_back(std::string("-artifact_prefix=") + cwd + "/");
    if (!length && max_len > 0)
        args.push_back("-max_len=" + std::to_string(max_len));
    for (auto& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = int(args.size());
    *argv = pointers.data();
    std::string pattern = std::string("/tmp/tw-fuzz-") + name + "-XXXXXX";
    std::vector<char> tmpl(pattern.begin(), pattern.end());
    tmpl.push_back(0);
    if (!mkdtemp(tmpl.data()) || chdir(tmpl.data()) != 0)
        abort();
    dir = tmpl.data();
    atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
}
