/* A libsnappy.so.1 for the start-up test: Snappy's C interface without snappy_uncompress, as an
   incomplete or wrong library would be. Its functions succeed on nothing: compressing writes no
   data and every data restores to 0 bytes, so a run of the window's row reaches the missing function. */
#include <stddef.h>

int snappy_compress(const char* input, size_t length, char* output, size_t* outputLength) {
    (void)input;
    (void)length;
    (void)output;
    *outputLength = 0;
    return 0;
}

size_t snappy_max_compressed_length(size_t length) { return length + 32; }

int snappy_uncompressed_length(const char* compressed, size_t length, size_t* result) {
    (void)compressed;
    (void)length;
    *result = 0;
    return 0;
}
