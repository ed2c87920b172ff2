#include "formats/library_loader.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string_view>

#include <dlfcn.h>

#include "core/memory_stream.h"

namespace bb {
namespace {

struct LibrarySlot {
    explicit LibrarySlot(const char* name) : defaultFileName(name), fileName(name) {}

    const char* defaultFileName;
    std::string fileName;
    // Opening and resolving take the lock; a resolved function is then read without it. Threads
    // of a measurement make their codecs at once, and the workbench may ask a version while a
    // run is going, so first uses can meet.
    std::mutex lock;
    void* handle = nullptr;
    std::array<std::atomic<void*>, kMaxFunctions> functions{};
};

LibrarySlot& Slot(Library library) {
    static LibrarySlot snappy("libsnappy.so.1");
    static LibrarySlot quickLz("libquicklz150_64_1.so");
    static LibrarySlot blosc("libblosc.so.1");
    switch (library) {
        case Library::Snappy: return snappy;
        case Library::QuickLz: return quickLz;
        case Library::Blosc: break;
    }
    return blosc;
}

std::string LoaderReason() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "no reason given";
}

}  // namespace

// dlerror() usually starts with the file's name or path; that part is said once already.
std::string LibraryError::detail() const {
    std::string reason = reason_;
    const std::size_t colon = reason.find(": ");
    if (colon != std::string::npos && std::string_view(reason).substr(0, colon).ends_with(fileName_))
        reason.erase(0, colon + 2);
    if (function_.empty()) return fileName_ + " could not be opened: " + reason;
    return fileName_ + " has no function " + function_ + ": " + reason;
}

const std::string& LibraryFileName(Library library) { return Slot(library).fileName; }

void* ResolveLibraryFunction(Library library, int index, const char* name) {
    LibrarySlot& slot = Slot(library);
    std::atomic<void*>& function = slot.functions.at(static_cast<std::size_t>(index));
    if (void* const known = function.load(std::memory_order_acquire)) return known;
    const std::lock_guard<std::mutex> hold(slot.lock);
    if (void* const known = function.load(std::memory_order_relaxed)) return known;  // another thread's
    if (slot.handle == nullptr) {
        slot.handle = ::dlopen(slot.fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (slot.handle == nullptr)
            throw LibraryError("External exception C06D007E", slot.fileName, "", LoaderReason());
    }
    ::dlerror();  // so that the reason below is dlsym's
    void* const address = ::dlsym(slot.handle, name);
    if (address == nullptr) throw LibraryError("External exception C06D007F", slot.fileName, name, LoaderReason());
    function.store(address, std::memory_order_release);
    return address;
}

void SetLibraryFileNameForTesting(Library library, const std::string& fileName) {
    LibrarySlot& slot = Slot(library);
    const std::lock_guard<std::mutex> hold(slot.lock);
    slot.fileName = fileName;
}

void ResetLibraryForTesting(Library library) {
    LibrarySlot& slot = Slot(library);
    const std::lock_guard<std::mutex> hold(slot.lock);
    if (slot.handle != nullptr) ::dlclose(slot.handle);
    slot.handle = nullptr;
    for (std::atomic<void*>& function : slot.functions) function.store(nullptr, std::memory_order_relaxed);
    slot.fileName = slot.defaultFileName;
}

bool IsLibraryLoadedForTesting(Library library) {
    LibrarySlot& slot = Slot(library);
    const std::lock_guard<std::mutex> hold(slot.lock);
    return slot.handle != nullptr;
}

}  // namespace bb
