// Arbitrary command lines and the folders they name: the arguments (the input cut at its zero bytes,
// the first piece the value of TARNWICK_HOME, the second of XDG_DATA_HOME) through the parser, its
// error text and the folders of the run. Whatever they are, the parser names an argument it was given
// or none, and every user folder comes out absolute.
#include "app/main.h"
#include "base/paths.h"
#include "fuzz_workdir.h"

#include <filesystem>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string home_variable, data_variable;
// A program's own folder with its data, in the private folder the fuzzer runs in.
std::string executable;

const char* fake_env(const char* name) {
    if (strcmp(name, PATHS_HOME_VARIABLE) == 0)
        return home_variable.c_str();
    if (strcmp(name, "XDG_DATA_HOME") == 0)
        return data_variable.c_str();
    if (strcmp(name, "HOME") == 0)
        return "/home/fuzz";
    return nullptr;
}

bool is_one_of(const char* p, const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (p >= a.data() && p <= a.data() + a.size())
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_enter_private_dir(argc, argv, "command_line");
    std::filesystem::create_directories(std::string("bin/") + PATHS_ASSETS_MARK);
    executable = std::filesystem::absolute("bin/tarnwick").string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces;
    std::string piece;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += char(data[i]);
        }
    }
    pieces.push_back(piece);
    home_variable = pieces.size() > 2 ? pieces[0] : "";
    data_variable = pieces.size() > 2 ? pieces[1] : "";
    std::vector<std::string> args = {"tarnwick"};
    args.insert(args.end(), pieces.begin() + (pieces.size() > 2 ? 2 : 0), pieces.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const MainCommand command = main_parse_command_line(int(args.size()), argv.data());
    if (command.argument && !is_one_of(command.argument, args))
        abort();
    if (command.home && !is_one_of(command.home, args))
        abort();
    if (command.kind == MAIN_ERROR) {
        FILE* out = fopen("/dev/null", "w");
        if (out) {
            main_print_error(command, out);
            fclose(out);
        }
        return 0;
    }
    PathsRoots roots;
    std::string error;
    const PathsSource source = {executable.c_str(), command.home, "/work", fake_env, nullptr};
    if (paths_resolve(source, &roots, &error))
        for (int f = PATHS_CONFIG; f < PATHS_FOLDER_COUNT; f++)
            if (roots.folder[f].empty() || roots.folder[f][0] != '/')
                abort();
    return 0;
}
