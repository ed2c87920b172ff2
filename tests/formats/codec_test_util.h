// Helpers for the library-row suites: streams from bytes and back, and steps by row label.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bench/catalogue/catalogue.h"
#include "support/test_support.h"

namespace bbtest {

inline const bb::WindowRow& Row(const std::string& label) {
    const bb::CatalogueCodec* codec = bb::FindWindowCodec(label);
    if (codec == nullptr) throw std::runtime_error("no row " + label);
    return *codec->window;
}

// One call of the row's step, with a fresh scratch, from bytes to bytes.
inline Bytes RunStep(const std::string& label, bb::Direction direction, const Bytes& input) {
    bb::RunScratch scratch;
    bb::MemoryStream source = StreamOf(input);
    bb::MemoryStream destination;
    if (direction == bb::Direction::Compress) Row(label).Compress(source, destination, scratch);
    else Row(label).Decompress(source, destination, scratch);
    return ContentOf(destination);
}
inline Bytes Compress(const std::string& label, const Bytes& input) {
    return RunStep(label, bb::Direction::Compress, input);
}
inline Bytes Decompress(const std::string& label, const Bytes& container) {
    return RunStep(label, bb::Direction::Decompress, container);
}

}  // namespace bbtest
