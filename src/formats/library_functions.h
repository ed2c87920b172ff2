// The functions of the two libraries opened on first use, each tied to its cache entry in the
// library's slot, so an entry never holds two functions. Only the codecs' descriptions
// (library_blocks.cpp) call them; everyone else goes through those.
#pragma once

#include <snappy-c.h>

#include "codecs/quicklz/quicklz.h"
#include "formats/library_loader.h"

namespace bb {

inline constexpr LibraryFunction<decltype(snappy_max_compressed_length)> kSnappyMaxCompressedLength{
    Library::Snappy, 0, "snappy_max_compressed_length"};
inline constexpr LibraryFunction<decltype(snappy_compress)> kSnappyCompress{Library::Snappy, 1, "snappy_compress"};
inline constexpr LibraryFunction<decltype(snappy_uncompressed_length)> kSnappyUncompressedLength{
    Library::Snappy, 2, "snappy_uncompressed_length"};
inline constexpr LibraryFunction<decltype(snappy_uncompress)> kSnappyUncompress{Library::Snappy, 3,
                                                                                "snappy_uncompress"};

inline constexpr LibraryFunction<decltype(qlz_get_setting)> kQlzGetSetting{Library::QuickLz, 0, "qlz_get_setting"};
inline constexpr LibraryFunction<decltype(qlz_compress)> kQlzCompress{Library::QuickLz, 1, "qlz_compress"};
inline constexpr LibraryFunction<decltype(qlz_size_decompressed)> kQlzSizeDecompressed{Library::QuickLz, 2,
                                                                                       "qlz_size_decompressed"};
inline constexpr LibraryFunction<decltype(qlz_decompress)> kQlzDecompress{Library::QuickLz, 3, "qlz_decompress"};
// Lets a block be checked against its own recorded length before anything is decoded.
inline constexpr LibraryFunction<decltype(qlz_size_compressed)> kQlzSizeCompressed{Library::QuickLz, 4,
                                                                                   "qlz_size_compressed"};

}  // namespace bb
