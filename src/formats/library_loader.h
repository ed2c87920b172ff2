// First-use opening of the shared libraries behind Snappy, QuickLZ and Blosc. Snappy's and QuickLZ's
// descriptions (library_blocks.h) and the catalogue's Blosc adapter call it; the command line reads a
// failure's details and the library file names.
#pragma once

#include <string>
#include <utility>

#include "core/error.h"

namespace bb {

// Blosc is opened here too, though no row uses it: Debian's libblosc needs libsnappy, and a linked
// Blosc would make both programs fail to start wherever Snappy is absent or incomplete.
enum class Library { Snappy, QuickLz, Blosc };

// The loader's failure: the message stays the window's "External exception C06D007E" (or
// "...7F"); the file, the missing function and the loader's own reason ride along for front ends
// that can show more than one line.
class LibraryError : public Error {
public:
    LibraryError(const char* message, std::string fileName, std::string function, std::string reason)
        : Error(message), fileName_(std::move(fileName)), function_(std::move(function)), reason_(std::move(reason)) {}
    const std::string& fileName() const { return fileName_; }
    // Empty when the library itself could not be opened.
    const std::string& function() const { return function_; }
    // dlerror()'s text.
    const std::string& reason() const { return reason_; }
    // The file, what failed and why, in one line: "libsnappy.so.1 has no function
    // snappy_uncompress: undefined symbol: snappy_uncompress".
    std::string detail() const;

private:
    std::string fileName_, function_, reason_;
};

// The file a slot opens (or would open): "libsnappy.so.1", "libquicklz150_64_1.so", "libblosc.so.1".
const std::string& LibraryFileName(Library library);

// Functions cached per library slot.
inline constexpr int kMaxFunctions = 5;

// The address of `name` in `library`, opening the library and resolving the function on first
// use. `index` names the function's cache entry in the library's slot (0..kMaxFunctions-1).
// Throws LibraryError "External exception C06D007E" when the library can't be opened (the next
// call tries again) and "External exception C06D007F" when the function is missing (likewise).
void* ResolveLibraryFunction(Library library, int index, const char* name);

// A typed, named entry point of a library, resolved at its own first call.
template <typename Function>
struct LibraryFunction {
    Library library;
    int index;
    const char* name;

    Function* get() const { return reinterpret_cast<Function*>(ResolveLibraryFunction(library, index, name)); }
};

// Tests point a slot at another file (absent, or one lacking the functions); the name is used
// by the next open, so it takes effect on a slot that is not loaded.
void SetLibraryFileNameForTesting(Library library, const std::string& fileName);
// Returns a slot to its first state: closed, nothing resolved, the ordinary file name.
void ResetLibraryForTesting(Library library);
bool IsLibraryLoadedForTesting(Library library);

}  // namespace bb
