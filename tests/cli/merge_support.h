// What the merge's tests share: a tree of files made in the test, a sampled run over all of it
// and its shards, built as compare builds them (without measuring) and saved as compare saves them.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/sample.h"
#include "bench/summary.h"
#include "report/formats.h"

namespace mergetest {

// One file of the tree: its stratum (an index into Tree::strata), its bytes, whether the sample
// took it, and what each codec made of it.
struct TreeFile {
    std::string name;
    std::int32_t stratum;
    std::int64_t bytes;
    bool sampled;
    std::int64_t compressed[2];
};

inline const char* kCodecs[] = {"zstd:3", "lz4:1"};

struct Tree {
    std::vector<bb::Stratum> strata;  // sorted by name
    std::vector<TreeFile> files;
};

// An uneven tree: three kinds of files of very different sizes and ratios, most of them sampled.
inline Tree MakeTree(int count) {
    Tree tree;
    tree.strata = {{".bin", 0, 0}, {".log", 0, 0}, {".txt", 0, 0}};
    for (int i = 0; i < count; ++i) {
        const auto kind = static_cast<std::int32_t>(i % 3);
        const std::int64_t bytes = 1000 + 7919 * ((i * 37) % 101) * (kind + 1);
        const std::int64_t z = bytes * (kind == 0 ? 95 : kind == 1 ? 12 : 40) / 100 + i % 17;
        TreeFile f{"t/f" + std::to_string(i) + tree.strata[static_cast<std::size_t>(kind)].name, kind, bytes,
                   i % 5 != 4, {z, z + z / 3 + 5}};
        tree.strata[static_cast<std::size_t>(kind)].files += 1;
        tree.strata[static_cast<std::size_t>(kind)].bytes += bytes;
        tree.files.push_back(f);
    }
    return tree;
}

// A timing of rounds made in the test: 12 rounds around seconds.
inline bb::Timing Rounds(double seconds) {
    std::vector<double> wall;
    for (int i = 0; i < 12; ++i) wall.push_back(seconds * (1 + 0.01 * (i % 5)));
    return bb::Summarize(wall, {});
}

// The rows a sampled run over the files of the tree that keep(i) takes, finished as compare
// finishes them ("all files" rows, estimates), with the strata of those files.
template <class Keep>
std::vector<bb::CompareRow> RunRows(const Tree& tree, Keep keep, std::vector<bb::Stratum>& strata,
                                    std::uint64_t seed) {
    std::vector<bb::CompareRow> rows;
    strata.clear();
    std::vector<std::int32_t> index(tree.strata.size(), -1);
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
        if (!keep(i)) continue;
        const TreeFile& f = tree.files[i];
        auto& at = index[static_cast<std::size_t>(f.stratum)];
        if (at < 0) {
            at = static_cast<std::int32_t>(strata.size());
            strata.push_back({tree.strata[static_cast<std::size_t>(f.stratum)].name, 0, 0});
        }
        strata[static_cast<std::size_t>(at)].files += 1;
        strata[static_cast<std::size_t>(at)].bytes += f.bytes;
        if (!f.sampled) continue;
        for (int c = 0; c < 2; ++c) {
            bb::CompareRow row;
            row.file = f.name;
            row.codec = kCodecs[c];
            row.level = c == 0 ? 3 : 1;
            row.sourceBytes = f.bytes;
            row.compressedBytes = f.compressed[c];
            row.ratio = static_cast<double>(f.compressed[c]) / static_cast<double>(f.bytes);
            row.verified = true;
            row.compress = Rounds(1e-3 * static_cast<double>(c + 1));
            row.decompress = Rounds(5e-4);
            row.compressMBps = bb::MegabytesPerSecond(f.bytes, row.compress->median);
            row.decompressMBps = bb::MegabytesPerSecond(f.bytes, row.decompress->median);
            auto units = std::make_shared<bb::UnitSizes>();
            units->stratum = {at};
            units->source = {f.bytes};
            units->compressed = {f.compressed[c]};
            row.units = units;
            rows.push_back(row);
        }
    }
    bb::AppendAllFilesRows(rows);
    bb::EstimateRows(rows, strata, seed);
    return rows;
}

inline bb::MachineInfo Machine(const std::string& cpu) {
    bb::MachineInfo m;
    m.cpu = cpu;
    m.cores = 2;
    m.governor = "performance";
    m.kernel = "Linux";
    m.compiler = "g++";
    return m;
}

inline bb::RunSettings Settings(double rate, std::uint64_t seed, bb::ShardSpec shard) {
    bb::RunSettings s;
    s.date = "2026-12-18T10:00:00Z";
    s.commandLine = "blockbench-cli compare";
    s.sample = {rate, seed, bb::StrataBy::Extension};
    s.shard = shard;
    return s;
}

inline std::string Saved(const std::vector<bb::CompareRow>& rows, const bb::MachineInfo& machine,
                         const bb::RunSettings& settings) {
    std::ostringstream out;
    bb::WriteCompareRows(rows, bb::CompareFormat::Json, out, &machine, &settings);
    return out.str();
}

inline void Save(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace mergetest
