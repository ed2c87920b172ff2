// What the report command's tests share: the program, the fixture runs, and runs written as
// compare writes them, from rows given by their figures.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace reporttest {

inline const std::string kCli = BLOCKBENCH_CLI;
inline const std::string kFixtures = std::string(BLOCKBENCH_SOURCE_DIR) + "/tests/fixtures/runs/";
inline const std::string kLaptop = kFixtures + "x86-laptop.json";
inline const std::string kArm = kFixtures + "arm-board.json";

inline std::size_t Count(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
    return n;
}

// A minimal run in compare's JSON: rows given as their JSON text.
inline std::string RunDoc(const std::string& label, const std::vector<std::string>& rows) {
    std::string doc =
        "{\"machine\": {\"cpu\": \"Test CPU\", \"cores\": 2, \"governor\": \"performance\", "
        "\"kernel\": \"Linux\", \"compiler\": \"g++\", \"load_average\": 0.00";
    if (!label.empty()) doc += ", \"label\": \"" + label + "\"";
    doc += "}, \"rows\": [";
    for (std::size_t i = 0; i < rows.size(); ++i) doc += (i == 0 ? "" : ", ") + rows[i];
    return doc + "]}";
}

struct RowSpec {
    std::string file = "f.txt";
    long long bytes = 1000;
    std::string codec = "zstd:3";
    std::string level = "3";
    long long block = 0;
    int threads = 1;
    double fastest = 0.001;
};

// The figures as compare writes them: from the bytes and the fastest seconds.
inline std::string RowJson(const RowSpec& s) {
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.2f", static_cast<double>(s.bytes) / s.fastest / 1e6);
    const std::string phase = "{\"fastest_seconds\": " + std::to_string(s.fastest) +
                              ", \"median_seconds\": 0.002, \"p10_seconds\": 0.0015, \"p90_seconds\": 0.0025, "
                              "\"cpu_seconds\": 0.002, \"iterations\": 5}";
    return "{\"file\": \"" + s.file + "\", \"codec\": \"" + s.codec + "\", \"level\": " + s.level +
           ", \"block_size\": " + std::to_string(s.block) + ", \"threads\": " + std::to_string(s.threads) +
           ", \"source_bytes\": " + std::to_string(s.bytes) +
           ", \"compressed_bytes\": " + std::to_string(s.bytes / 2) + ", \"ratio\": " +
           std::to_string(static_cast<double>(s.bytes / 2) / static_cast<double>(s.bytes)) +
           ", \"compress_mbps\": " + speed + ", \"decompress_mbps\": " + speed + ", \"compress\": " + phase +
           ", \"decompress\": " + phase + "}";
}

}  // namespace reporttest
