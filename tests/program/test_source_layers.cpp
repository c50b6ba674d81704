// The layering of src/: every include names its folder, goes to its own layer or one below it, and
// the modules of one layer (a header and its sources, "game/tool" for game/tool.h and
// game/tool.cpp) never include each other in a circle; the player records, which many game modules
// write, are written by the game layer alone; and the development server's modules, which include
// each other by bare names inside their one folder, stand in floors as well: no circle among them.
// Read from the source tree itself, so that a change that breaks a rule fails here, whatever it
// builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// From the top layer down: a file includes its own folder and the folders after it.
const std::vector<std::string> LAYERS = {"app", "ui", "render", "game", "net", "world", "audio", "platform", "base"};

struct SourceFile {
    std::string path;                  // "game/tool.cpp", relative to src/
    std::vector<std::string> includes; // the quoted ones, as written
    std::vector<std::string> lines;
};

int layer_of(const std::string& path) {
    const std::string folder = path.substr(0, path.find('/'));
    const auto it = std::find(LAYERS.begin(), LAYERS.end(), folder);
    return it == LAYERS.end() ? -1 : static_cast<int>(it - LAYERS.begin());
}

// "game/tool.cpp" and "game/tool.h" are the module "game/tool".
std::string module_of(const std::string& path) { return path.substr(0, path.rfind('.')); }

using Graph = std::map<std::string, std::set<std::string>>;

// Walks the graph depth first from node; true with the circle in *path when it meets one. Nodes in
// done lead to none.
bool find_circle(const Graph& graph, const std::string& node, std::vector<std::string>* path,
                 std::set<std::string>* done) {
    const auto on_path = std::find(path->begin(), path->end(), node);
    if (on_path != path->end()) {
        path->erase(path->begin(), on_path);
        path->push_back(node);
        return true;
    }
    if (done->count(node))
        return false;
    path->push_back(node);
    const auto edges = graph.find(node);
    if (edges != graph.end())
        for (const std::string& next : edges->second)
            if (find_circle(graph, next, path, done))
                return true;
    path->pop_back();
    done->insert(node);
    return false;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : " -> ") + n;
    return text;
}

// One circle of the graph, or none (empty).
std::vector<std::string> first_circle(const Graph& graph) {
    std::set<std::string> done;
    for (const auto& [node, edges] : graph) {
        std::vector<std::string> path;
        if (find_circle(graph, node, &path, &done))
            return path;
    }
    return {};
}

// Every breach of the rules, one line each: includes without a known folder, includes up a layer, and
// one circle of each layer that has any.
std::vector<std::string> layer_problems(const std::vector<SourceFile>& files) {
    std::vector<std::string> problems;
    std::map<int, Graph> modules; // by layer
    for (const SourceFile& f : files) {
        const int own = layer_of(f.path);
        for (const std::string& target : f.includes) {
            const int layer = layer_of(target);
            if (layer < 0 || target.find('/') == std::string::npos) {
                problems.push_back(f.path + " includes \"" + target + "\" without a layer's folder");
            } else if (layer < own) {
                problems.push_back(f.path + " includes \"" + target + "\" of a layer above its own");
            } else if (layer == own && module_of(target) != module_of(f.path)) {
                modules[own][module_of(f.path)].insert(module_of(target));
            }
        }
    }
    for (const auto& [layer, graph] : modules) {
        const std::vector<std::string> circle = first_circle(graph);
        if (!circle.empty())
            problems.push_back("a circle inside " + LAYERS[static_cast<size_t>(layer)] + ": " + joined(circle));
    }
    return problems;
}

// One circle among the modules of a folder whose files include each other by bare names ("play.h"),
// as "a -> b -> a", or empty. An include of a file the folder does not hold ("game/player.h") ties
// nothing here.
std::string folder_circle(const std::vector<SourceFile>& files) {
    std::set<std::string> present;
    for (const SourceFile& f : files)
        present.insert(f.path);
    Graph modules;
    for (const SourceFile& f : files)
        for (const std::string& target : f.includes)
            if (present.count(target) && module_of(target) != module_of(f.path))
                modules[module_of(f.path)].insert(module_of(target));
    return joined(first_circle(modules));
}

// The lines outside the game layer that write a player record: an assignment to a field of
// players[...], or a reference or pointer into them that is not const, taken or returned. A line
// check, not a parser: enough for the ways the code writes them. (The local player's id is a const
// view: the compiler keeps it.)
std::vector<std::string> player_writes(const std::vector<SourceFile>& files) {
    const std::regex field(R"re(\bplayers\[[^\]]*\](\.\w+(\[[^\]]*\])?)+\s*([-+*/|&]?=[^=]|\+\+|--))re");
    const std::regex handle(R"re((\bconst\s+)?\bPlayer\s*[&*]\s*\w+\s*(=|\([^)]*\)\s*\{\s*return)\s*&?players\[)re");
    std::vector<std::string> writes;
    for (const SourceFile& f : files) {
        if (layer_of(f.path) == layer_of("game/"))
            continue;
        for (size_t i = 0; i < f.lines.size(); i++) {
            const std::string& line = f.lines[i];
            std::smatch m;
            const bool mutable_handle = std::regex_search(line, m, handle) && !m[1].matched;
            if (std::regex_search(line, field) || mutable_handle)
                writes.push_back(f.path + ":" + std::to_string(i + 1) + ": " + line);
        }
    }
    return writes;
}

std::vector<SourceFile> read_tree(const fs::path& root) {
    const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
    std::vector<SourceFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp")
            continue;
        SourceFile f{fs::relative(entry.path(), root).generic_string(), {}, {}};
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line)) {
            if (std::regex_search(line, m, include))
                f.includes.push_back(m[1]);
            f.lines.push_back(line);
        }
        files.push_back(f);
    }
    return files;
}

} // namespace

TEST(SourceLayers, TheCheckFindsEachKindOfBreach) {
    const struct {
        const char* what;
        std::vector<SourceFile> files;
        std::vector<std::string> problems;
    } cases[] = {
        {"a clean tree",
         {{"game/tool.cpp", {"game/tool.h", "game/player.h", "net/network.h", "base/log.h"}, {}},
          {"game/tool.h", {"game/player.h"}, {}},
          {"ui/hud.cpp", {"ui/hud.h", "game/tool.h"}, {}}},
         {}},
        {"a lower layer including a higher one",
         {{"net/network.cpp", {"net/network.h", "game/player.h"}, {}}},
         {"net/network.cpp includes \"game/player.h\" of a layer above its own"}},
        {"an include without its folder, or of no layer",
         {{"game/tool.cpp", {"tool.h", "tools/devserver.h"}, {}}},
         {"game/tool.cpp includes \"tool.h\" without a layer's folder",
          "game/tool.cpp includes \"tools/devserver.h\" without a layer's folder"}},
        {"two modules including each other, through a header and a source",
         {{"game/tool.cpp", {"game/tool.h", "game/weapon.h"}, {}},
          {"game/weapon.h", {"game/tool.h"}, {}}},
         {"a circle inside game: game/tool -> game/weapon -> game/tool"}},
        {"a circle of three",
         {{"ui/a.h", {"ui/b.h"}, {}}, {"ui/b.cpp", {"ui/c.h"}, {}}, {"ui/c.h", {"ui/a.h"}, {}}, {"ui/d.h", {"ui/a.h"}, {}}},
         {"a circle inside ui: ui/a -> ui/b -> ui/c -> ui/a"}},
        {"modules of two layers that include each other's names are no circle inside a layer",
         {{"game/tool.cpp", {"world/map.h"}, {}}, {"world/map.cpp", {"world/map.h"}, {}}},
         {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layer_problems(c.files), c.problems) << c.what;
}

TEST(SourceLayers, TheSourceTreeKeepsItsLayers) {
    const std::vector<SourceFile> files = read_tree(fs::path(TW_SOURCE_DIR) / "src");
    ASSERT_GT(files.size(), 100u) << "the source tree was not found";
    const std::vector<std::string> problems = layer_problems(files);
    std::string listed;
    for (const std::string& p : problems)
        listed += p + "\n";
    EXPECT_TRUE(problems.empty()) << listed;
}

TEST(SourceLayers, TheFolderCheckFindsACircleOfModules) {
    const struct {
        const char* what;
        std::vector<SourceFile> files;
        std::string circle;
    } cases[] = {
        {"modules in floors",
         {{"play.cpp", {"play.h", "build.h", "game/player.h"}, {}}, {"play.h", {"fight.h", "play_player.h"}, {}},
          {"build.cpp", {"build.h", "play_player.h"}, {}}, {"build.h", {}, {}}, {"fight.h", {}, {}},
          {"play_player.h", {}, {}}, {"bots.cpp", {"bots.h", "play.h", "build.h"}, {}}, {"bots.h", {"play.h"}, {}}},
         ""},
        {"a source including the header of a module whose source includes its own",
         {{"play.cpp", {"play.h", "bots.h"}, {}}, {"play.h", {}, {}}, {"bots.cpp", {"bots.h", "play.h"}, {}},
          {"bots.h", {}, {}}},
         "bots -> play -> bots"},
        {"a header of a module's insides that includes the module's own header",
         {{"brain.cpp", {"brain.h", "brain_state.h"}, {}}, {"brain.h", {}, {}}, {"brain_state.h", {"brain.h"}, {}}},
         "brain -> brain_state -> brain"},
        {"a circle of three, through headers alone",
         {{"a.h", {"b.h"}, {}}, {"b.h", {"c.h"}, {}}, {"c.h", {"a.h"}, {}}},
         "a -> b -> c -> a"},
        {"an include of a file outside the folder with a name one of its files has",
         {{"objectives.cpp", {"objectives.h", "game/player.h"}, {}}, {"player.h", {"objectives.h"}, {}}},
         ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folder_circle(c.files), c.circle) << c.what;
}

TEST(SourceLayers, TheDevelopmentServerModulesStandInFloors) {
    const std::vector<SourceFile> files = read_tree(fs::path(TW_SOURCE_DIR) / "tools" / "devserver");
    ASSERT_GT(files.size(), 20u) << "the development server's sources were not found";
    EXPECT_EQ(folder_circle(files), "");
}

TEST(SourceLayers, TheWriteCheckFindsEachWayOfWritingAPlayer) {
    const SourceFile ui{"ui/palette.cpp",
                        {},
                        {
                            "    const Player& p = players[local_player_id];",             // reads
                            "    if (players[id].team == TEAM_SPECTATOR)",                 // reads
                            "    Player& p = players[local_player_id];",                   // 3
                            "    players[id].block_color[0] = 1;",                         // 4
                            "    players[hit->player].alive += 1;",                        // 5
                            "    Player* viewer = &players[APP_DEMO_VIEWER_ID];",          // 6
                            "Player& local_player(void) { return players[local_player_id]; }", // 7
                            "const Player& local_player(void) { return players[local_player_id]; }",
                            "    if (local_player_id == id)",
                        }};
    SourceFile game = ui;
    game.path = "game/player.cpp";
    const std::vector<std::string> found = player_writes({ui, game});
    std::vector<std::string> lines;
    for (const std::string& w : found)
        lines.push_back(w.substr(0, w.find(':', w.find(':') + 1)));
    EXPECT_EQ(lines, (std::vector<std::string>{"ui/palette.cpp:3", "ui/palette.cpp:4", "ui/palette.cpp:5",
                                               "ui/palette.cpp:6", "ui/palette.cpp:7"}));
}

TEST(SourceLayers, OnlyTheGameLayerWritesThePlayers) {
    const std::vector<std::string> writes = player_writes(read_tree(fs::path(TW_SOURCE_DIR) / "src"));
    std::string listed;
    for (const std::string& w : writes)
        listed += w + "\n";
    EXPECT_TRUE(writes.empty()) << listed;
}
