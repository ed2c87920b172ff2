/* A small, fast LZ77 block codec behind a QuickLZ-style C interface, built as the shared library
 * libquicklz150_64_1.so and opened by the benchmark on first use. */
#ifndef BLOCKBENCH_QUICKLZ_H
#define BLOCKBENCH_QUICKLZ_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QLZ_EXPORT __attribute__((visibility("default")))

/* Setting 1: the length in bytes of the state area that qlz_compress and qlz_decompress take. */
QLZ_EXPORT int qlz_get_setting(int setting);

/* Compresses size bytes of source into destination, which holds size + 400 bytes. state is the
 * caller's state area, zero before its first use and kept between calls. Returns the length of the
 * block written, header included. */
QLZ_EXPORT size_t qlz_compress(const void* source, char* destination, size_t size, char* state);

/* The restored length recorded in the block's header. */
QLZ_EXPORT size_t qlz_size_decompressed(const char* source);

/* The whole block's length recorded in the block's header. */
QLZ_EXPORT size_t qlz_size_compressed(const char* source);

/* Restores the block at source into destination (qlz_size_decompressed bytes). Returns the
 * restored length. */
QLZ_EXPORT size_t qlz_decompress(const char* source, void* destination, char* state);

#ifdef __cplusplus
}
#endif

#endif
