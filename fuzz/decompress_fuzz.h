// The common body of the decompress-step fuzz targets: arbitrary bytes as a container through one
// step. The step either restores bytes or fails with bb::Error leaving the destination empty; it
// never changes its source and never touches memory outside its streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory_stream.h"

template <typename Step>
int FuzzDecompressStep(const std::uint8_t* data, std::size_t size, Step&& step) {
    // Sized exactly (SetSize allocates no slack), so that a read past the container's end is caught.
    bb::MemoryStream source;
    source.SetSize(static_cast<std::int64_t>(size));
    if (size != 0) std::memcpy(source.Memory(), data, size);
    bb::MemoryStream destination;
    try {
        step(source, destination);
    } catch (const bb::Error&) {
        if (destination.Size() != 0) __builtin_trap();  // a refused container writes nothing
    }
    if (size != 0 && std::memcmp(source.Memory(), data, size) != 0) __builtin_trap();
    return 0;
}
