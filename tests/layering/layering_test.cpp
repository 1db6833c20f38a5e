// The layering of src/: every folder is one layer, and a file includes only its own folder and
// the folders below it, in the order src/CMakeLists.txt declares them; no chain of includes
// comes back to where it started; tools/ never includes src/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Files by their path below the tree's root ("scenes/room.cpp"), with their text.
using Tree = std::map<std::string, std::string>;

// A quoted include and the line it stands on, counted from 1 as an editor counts, so that a fault
// can name the file and line.
struct Include {
    int line;
    std::string path;
};

// The quoted includes of a text: lines of the form  # include "path"  (blanks allowed around
// the #), with their line numbers.
std::vector<Include> includesOf(const std::string& text) {
    std::vector<Include> found;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line[at] != '#') continue;
        at = line.find_first_not_of(" \t", at + 1);
        // Only the seven letters are compared, so a directive such as include_next passes here and
        // is then dropped below, because the next character is not a quote.
        if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
        at = line.find_first_not_of(" \t", at + 7);
        // Angle-bracket includes stop here, so system headers never reach the layering or the
        // cycle walk.
        if (at == std::string::npos || line[at] != '"') continue;
        const size_t end = line.find('"', at + 1);
        // A quote left unclosed on its line yields no include.
        if (end != std::string::npos) found.push_back({number, line.substr(at + 1, end - at - 1)});
    }
    return found;
}

// The first component of a path below the root: "scenes/room.cpp" gives "scenes", a deeper
// "raster/sub/x.h" still gives "raster", and "main.cpp" gives the empty folder.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The file of the tree an include names: from the root (the include path the libraries use),
// else beside the including file. Empty when the tree has no such file.
std::string resolve(const Tree& tree, const std::string& from, const std::string& include) {
    // The root is tried first; failing that, "c.h" included from "raster/b.h" becomes
    // "raster/c.h", and lexically_normal folds any "../" so the key matches the tree's.
    if (tree.count(include) != 0) return include;
    const std::string beside = (fs::path(from).parent_path() / include).lexically_normal();
    return tree.count(beside) != 0 ? beside : "";
}

// What breaks the layering of `tree` (src/ below its root) under `order`, bottom layer first:
// one line per fault, naming the file and line.
std::vector<std::string> layeringFaults(const Tree& tree, const std::vector<std::string>& order,
                                        const std::string& root = "src") {
    std::vector<std::string> faults;
    // A folder's index in the order, bottom first; a folder missing from it ranks order.size(),
    // which `known` then rejects.
    const auto rank = [&](const std::string& folder) {
        return std::find(order.begin(), order.end(), folder) - order.begin();
    };
    const auto known = [&](const std::string& folder) { return rank(folder) < ssize(order); };
    std::set<std::string> unlisted;
    for (const auto& [path, text] : tree) {
        const std::string folder = folderOf(path);
        if (!known(folder)) {
            // insert reports true only the first time, so each unlisted folder gives one fault;
            // root files share the empty folder, so only the first of them in map order is named.
            if (unlisted.insert(folder).second) {
                faults.push_back(root + "/" + (folder.empty() ? path : folder + "/") +
                                 " is in no layer of the order");
            }
            continue;
        }
        for (const Include& include : includesOf(text)) {
            const std::string target = folderOf(include.path);
            // Includes of folders outside the order, and of the same layer or lower, are allowed:
            // with kOrder, model (rank 1) including raster (rank 2) is a fault, raster including
            // model is not.
            if (!known(target) || rank(target) <= rank(folder)) continue;
            faults.push_back(root + "/" + path + ":" + std::to_string(include.line) +
                             ": includes " + include.path + ", but " + target +
                             "/ is a layer above " + folder + "/");
        }
    }

    // A cycle of includes, found by a depth-first walk; each is reported once, from the file
    // where the walk first closed it.
    std::map<std::string, int> state;  // 1 on the walk's path, 2 done
    // The walk's current chain as pairs of file and include line, so a cycle can be printed from
    // where it starts.
    std::vector<std::pair<std::string, int>> path;
    std::function<void(const std::string&)> visit = [&](const std::string& file) {
        state[file] = 1;
        for (const Include& include : includesOf(tree.at(file))) {
            const std::string next = resolve(tree, file, include.path);
            // An include with no file in the tree adds no edge to the walk.
            if (next.empty()) continue;
            path.push_back({file, include.line});
            // state[] inserts 0 for a file not yet seen; 1 means `next` is on the current chain,
            // so this include closes a cycle.
            if (state[next] == 1) {
                std::string cycle;
                // The cycle runs from where `next` sits on the chain to the current file: with
                // chain a:1, b:1, c:1 and next a, it reads "a:1 -> b:1 -> c:1 -> a".
                auto at = std::find_if(path.begin(), path.end(),
                                       [&](const auto& step) { return step.first == next; });
                for (; at != path.end(); ++at) {
                    cycle += root + "/" + at->first + ":" + std::to_string(at->second) + " -> ";
                }
                faults.push_back("include cycle: " + cycle + root + "/" + next);
            } else if (state[next] == 0) {
                visit(next);
            }
            // Popped after each include, so the chain holds only the files leading to the one
            // being walked.
            path.pop_back();
        }
        // A finished file is never entered again, so a cycle reachable from several starting files
        // is reported once.
        state[file] = 2;
    };
    // The map iterates in path order, so the walk starts at the alphabetically first file; that is
    // why the cycle in the third case below starts at base/a.h.
    for (const auto& entry : tree) {
        if (state[entry.first] == 0) visit(entry.first);
    }
    return faults;
}

// An include in tools/ that names a layer of src/ (tools/ has no folder of that name).
std::vector<std::string> toolFaults(const Tree& tools, const std::vector<std::string>& order) {
    // The first components of the tools' own files; an include naming one of them is the tools'
    // own, even if a src layer has the same name.
    std::set<std::string> toolFolders;
    for (const auto& entry : tools) toolFolders.insert(folderOf(entry.first));
    std::vector<std::string> faults;
    for (const auto& [path, text] : tools) {
        for (const Include& include : includesOf(text)) {
            const std::string target = folderOf(include.path);
            if (toolFolders.count(target) != 0) continue;
            // Only a folder that is a src layer and no tools folder counts: "common/png.h" passes,
            // "raster/flare.h" is a fault.
            if (std::find(order.begin(), order.end(), target) == order.end()) continue;
            faults.push_back("tools/" + path + ":" + std::to_string(include.line) + ": includes " +
                             include.path + " from src/");
        }
    }
    return faults;
}

std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> items;
    std::istringstream in(list);
    // getline on ',' keeps an empty item for ",," but adds none after a trailing comma.
    for (std::string item; std::getline(in, item, ',');) items.push_back(item);
    return items;
}

Tree readTree(const fs::path& root) {
    Tree tree;
    // Walks every subfolder; keys are relative paths in generic form, with '/' separators, so they
    // compare with the include text.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        tree[fs::relative(entry.path(), root).generic_string()] = text.str();
    }
    return tree;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// The layers of the small trees below, bottom first.
const std::vector<std::string> kOrder = {"base", "model", "raster", "scenes"};

TEST(LayeringCheck, FindsEveryFaultOfASmallTree) {
    struct Case {
        Tree tree;
        std::vector<std::string> want;
        const char* why;
    };
    // Each case's expected faults are in the order layeringFaults returns them: folder and layer
    // faults file by file in path order, then cycles.
    const Case kCases[] = {
        {{{"scenes/room.cpp",
           "#include \"scenes/room.h\"\n#include \"raster/draw.h\"\n"
           "#include \"base/frame.h\"\n#include <vector>\n"},
          {"scenes/room.h", ""},
          {"raster/draw.h", ""},
          {"base/frame.h", ""}},
         {},
         "its own folder and folders below are fine; system headers are not looked at"},
        {{{"model/scene.h",
           "// the model\n#include \"model/material.h\"\n"
           "  #  include \"raster/draw.h\"\n"},
          {"model/material.h", ""},
          {"raster/draw.h", ""}},
         {"src/model/scene.h:3: includes raster/draw.h, but raster/ is a layer above model/"},
         "an include of a folder above names the file and line"},
        {{{"base/a.h", "#include \"scenes/b.h\"\n"}, {"scenes/b.h", "#include \"base/a.h\"\n"}},
         {"src/base/a.h:1: includes scenes/b.h, but scenes/ is a layer above base/",
          "include cycle: src/base/a.h:1 -> src/scenes/b.h:1 -> src/base/a.h"},
         "a cycle between folders also breaks the order"},
        {{{"raster/a.h", "#include \"raster/b.h\"\n"},
          {"raster/b.h", "#include \"c.h\"\n"},
          {"raster/c.h", "#include \"raster/a.h\"\n"}},
         {"include cycle: src/raster/a.h:1 -> src/raster/b.h:1 -> src/raster/c.h:1 -> "
          "src/raster/a.h"},
         "a cycle inside a folder, through an include beside the file"},
        {{{"effects/pixels.h", "#include \"base/frame.h\"\n"}, {"base/frame.h", ""}},
         {"src/effects/ is in no layer of the order"},
         "a folder missing from the order"},
        {{{"main.cpp", "#include \"scenes/room.h\"\n"}, {"scenes/room.h", ""}},
         {"src/main.cpp is in no layer of the order"},
         "a file outside every folder"},
    };
    // Vectors are compared whole, so the order of faults matters as much as their text.
    for (const Case& c : kCases) EXPECT_EQ(layeringFaults(c.tree, kOrder), c.want) << c.why;
}

TEST(LayeringCheck, ToolsNeverIncludeSource) {
    const Tree tools = {
        {"music/xm.cpp",
         "#include \"music/xm.h\"\n#include \"common/png.h\"\n"
         "#include \"raster/flare.h\"\n"},
        {"music/xm.h", ""},
        {"common/png.h", ""},
    };
    EXPECT_EQ(toolFaults(tools, kOrder),
              std::vector<std::string>{"tools/music/xm.cpp:3: includes raster/flare.h from src/"});
}

TEST(Layering, SourceFoldersIncludeOnlyTheLayersBelowThem) {
    // The layer list comes from the build as comma-separated folder names, bottom first; an empty
    // list would make every folder unlisted, hence the assertion.
    const std::vector<std::string> order = splitList(LOCKSTEP_LAYERS);
    ASSERT_FALSE(order.empty());
    const Tree source = readTree(fs::path(LOCKSTEP_SOURCE_DIR) / "src");
    // An empty tree would pass every check, so finding no source files fails the test.
    ASSERT_FALSE(source.empty());
    const std::vector<std::string> faults = layeringFaults(source, order);
    EXPECT_TRUE(faults.empty()) << "layers, bottom first: " << LOCKSTEP_LAYERS << "\n"
                                << joined(faults);
}

TEST(Layering, ToolsIncludeNothingFromSource) {
    // The same layer list as above, so only names of real src layers count as faults in tools/.
    const std::vector<std::string> faults =
        toolFaults(readTree(fs::path(LOCKSTEP_SOURCE_DIR) / "tools"), splitList(LOCKSTEP_LAYERS));
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

}  // namespace
