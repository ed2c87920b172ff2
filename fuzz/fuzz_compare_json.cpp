// Arbitrary bytes as the JSON of an earlier compare run (--baseline and report read files given):
// the reader returns rows or fails with bb::Error, and never crashes, hangs or runs out of stack.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "report/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto rows = bb::ReadCompareJson(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
        for (const auto& row : rows)
            if (row.file.size() > size) __builtin_trap();  // nothing is made up
        // Each row names its seven fields, so rows cannot outnumber the text's bytes by far: the
        // memory stays a small multiple of the input.
        if (rows.size() > size / 64) __builtin_trap();
    } catch (const bb::Error&) {
    }
    // The whole run, as report reads it: the machine section too, and no more rows than above.
    try {
        const auto run = bb::ReadCompareRun(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
        if (run.machine.label.size() > size || run.machine.cpu.size() > size) __builtin_trap();
        if (run.rows.size() > size / 64 || run.machine.libraries.size() > size / 6) __builtin_trap();
    } catch (const bb::Error&) {
    }
    return 0;
}
