/*
 * Reads the corpus files into memory on the first call to Corpus() and hands out the same vector
 * from then on, so pointers to its elements stay valid while the benchmarks run.
 */
#include "corpus.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace bbbench {
namespace {

std::vector<CorpusFile> Load() {
    std::vector<std::pair<std::string, std::string>> wanted = {
        {"json", BLOCKBENCH_SOURCE_DIR "/samples/medium.json"},
        {"text", "/usr/share/mime/packages/freedesktop.org.xml"},
        {"source", "/usr/include/c++/12/bits/stl_algo.h"},
        {"binary", "/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6"},
        {"gz", "/usr/share/doc/libstdc++6/changelog.gz"},
    };
    // Setting the variable drops the default list even if it names no file. Labels are the part
    // after the last slash: "/a/x.txt:y" gives "x.txt" and "y", because npos + 1 wraps to 0.
    if (const char* list = std::getenv("BLOCKBENCH_CORPUS")) {
        wanted.clear();
        std::stringstream in(list);
        std::string path;
        while (std::getline(in, path, ':'))
            if (!path.empty()) wanted.emplace_back(path.substr(path.find_last_of('/') + 1), path);
    }
    std::vector<CorpusFile> files;
    for (auto& [name, path] : wanted) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "corpus: %s is missing, left out\n", path.c_str());
            continue;
        }
        files.push_back({name, path, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
    }
    return files;
}

}  // namespace

const std::vector<CorpusFile>& Corpus() {
    static const std::vector<CorpusFile> files = Load();
    return files;
}

}  // namespace bbbench
