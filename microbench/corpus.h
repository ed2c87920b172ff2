// The benchmark corpus: real files of different kinds, read once and kept in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bbbench {

struct CorpusFile {
    std::string name;  // short label for benchmark names: json, text, source, binary, gz
    std::string path;
    std::vector<std::uint8_t> data;
};

// The files that exist on this machine, in a fixed order: the bundled sample JSON, a large XML
// text, C++ source code, a shared library (binary) and an already gzip-compressed file.
// BLOCKBENCH_CORPUS (colon-separated paths) replaces the set.
const std::vector<CorpusFile>& Corpus();

}  // namespace bbbench
