/* A small, fast LZ77 block codec behind a QuickLZ-style C interface, built as the shared library
 * libquicklz150_64_1.so and opened by the benchmark on first use.
 *
 * Block: a 9-byte header, then the payload. Header byte 0 is B5 (compressed) or B4 (stored),
 * bytes 1-4 the whole block's length and bytes 5-8 the restored length, both unsigned 32-bit
 * little-endian. A stored payload is the input itself. A compressed payload is a series of
 * sequences, each a token byte, literals, an offset and a match: token bits 7-5 give the literal
 * count, bits 2-0 the match length minus 4; the value 7 in either field is followed by extension
 * bytes that are added to it, each 255 meaning that another follows. Token bits 4-3 give the
 * offset's form: 0 repeats the previous match's offset (1 before the first match), 1, 2 and 3
 * mean that many little-endian bytes holding the offset minus 1. The last sequence is literals
 * alone and ends exactly at the block's end.
 *
 * Inputs must fit in memory and not overlap the destination. Nothing is allocated and no state is
 * kept outside the caller's state area, so different state areas may be used from different
 * threads at once. */
#ifndef BLOCKBENCH_QUICKLZ_H
#define BLOCKBENCH_QUICKLZ_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QLZ_EXPORT __attribute__((visibility("default")))

/* Setting 1 (and 2): the length in bytes of the state area that qlz_compress and qlz_decompress
 * take. Setting 0: the compression level, 1. Any other setting: -1. */
QLZ_EXPORT int qlz_get_setting(int setting);

/* Compresses size bytes of source into destination, which holds size + 400 bytes. state is the
 * caller's state area of qlz_get_setting(1) bytes, zero before its first use and kept between
 * calls; it may hold anything, and the block depends on the source bytes alone. Returns the length
 * of the block written, header included: never more than size + 9 (an empty source gives a 9-byte
 * block). Returns 0, writing nothing, when size exceeds 2^32 - 401. */
QLZ_EXPORT size_t qlz_compress(const void* source, char* destination, size_t size, char* state);

/* The restored length recorded in the block's header, or 0 when byte 0 is not a block's first
 * byte. Reads the 9 header bytes. */
QLZ_EXPORT size_t qlz_size_decompressed(const char* source);

/* The whole block's length recorded in the block's header, or 0 when byte 0 is not a block's
 * first byte. Reads the 9 header bytes. */
QLZ_EXPORT size_t qlz_size_compressed(const char* source);

/* Restores the block at source into destination, which holds qlz_size_decompressed(source)
 * bytes. Returns that length, or 0 when the block is damaged (or restores to nothing). Whatever
 * the content, it reads no more than qlz_size_compressed(source) bytes of source (at least the 9
 * header bytes must be there), writes nothing past the restored length and never copies from
 * before destination; after a 0 the destination's content is unspecified. The state area is not
 * used. */
QLZ_EXPORT size_t qlz_decompress(const char* source, void* destination, char* state);

#ifdef __cplusplus
}
#endif

#endif
