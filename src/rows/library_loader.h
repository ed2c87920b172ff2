// First-use opening of the shared libraries behind the Snappy and QuickLZ rows. Internal to
// libcodecs and its tests.
#pragma once

#include <string>

namespace bb {

enum class Library { Snappy, QuickLz };

// Functions cached per library slot.
inline constexpr int kMaxFunctions = 5;

// The address of `name` in `library`, opening the library and resolving the function on first
// use. `index` names the function's cache entry in the library's slot (0..kMaxFunctions-1).
// Throws "External exception C06D007E" when the library can't be opened (the next call tries
// again) and "External exception C06D007F" when the function is missing (likewise).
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
