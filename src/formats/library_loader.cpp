#include "formats/library_loader.h"

#include <array>

#include <dlfcn.h>

#include "core/memory_stream.h"

namespace bb {
namespace {

struct LibrarySlot {
    const char* defaultFileName;
    std::string fileName;
    void* handle = nullptr;
    std::array<void*, kMaxFunctions> functions{};
};

// Process-wide and touched only by the one thread that runs benchmarks.
LibrarySlot& Slot(Library library) {
    static LibrarySlot snappy{"libsnappy.so.1", "libsnappy.so.1"};
    static LibrarySlot quickLz{"libquicklz150_64_1.so", "libquicklz150_64_1.so"};
    return library == Library::Snappy ? snappy : quickLz;
}

std::string LoaderReason() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "no reason given";
}

}  // namespace

const std::string& LibraryFileName(Library library) { return Slot(library).fileName; }

void* ResolveLibraryFunction(Library library, int index, const char* name) {
    LibrarySlot& slot = Slot(library);
    void*& function = slot.functions.at(static_cast<std::size_t>(index));
    if (function != nullptr) return function;
    if (slot.handle == nullptr) {
        slot.handle = ::dlopen(slot.fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (slot.handle == nullptr)
            throw LibraryError("External exception C06D007E", slot.fileName, "", LoaderReason());
    }
    ::dlerror();  // so that the reason below is dlsym's
    void* const address = ::dlsym(slot.handle, name);
    if (address == nullptr) throw LibraryError("External exception C06D007F", slot.fileName, name, LoaderReason());
    function = address;
    return function;
}

void SetLibraryFileNameForTesting(Library library, const std::string& fileName) { Slot(library).fileName = fileName; }

void ResetLibraryForTesting(Library library) {
    LibrarySlot& slot = Slot(library);
    if (slot.handle != nullptr) ::dlclose(slot.handle);
    slot.handle = nullptr;
    slot.functions.fill(nullptr);
    slot.fileName = slot.defaultFileName;
}

bool IsLibraryLoadedForTesting(Library library) { return Slot(library).handle != nullptr; }

}  // namespace bb
