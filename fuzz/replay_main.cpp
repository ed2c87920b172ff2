// Runs a fuzz target's entry point over saved inputs, without libFuzzer, so that the seed
// corpora and every input that once failed are checked by the ordinary test run (and under the
// sanitizers in the asan build).
// Usage: replay_<name> PATH...   where each PATH is a file or a folder (read one level deep).
// A missing folder counts as empty: the regression folders of new targets start out absent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

bool ReadWhole(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// One input in a heap block of exactly its size, so that an over-read is caught under ASan.
void RunOne(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> exact(bytes);
    exact.shrink_to_fit();
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path path(argv[i]);
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
                // README files and the like describe a folder; they are no inputs.
                if (entry.is_regular_file() && entry.path().extension() != ".md" &&
                    entry.path().filename().string().front() != '.')
                    files.push_back(entry.path());
            }
        } else if (fs::exists(path, ec)) {
            files.push_back(path);
        } else {
            std::printf("%s: absent, nothing to replay\n", argv[i]);
        }
    }
    std::sort(files.begin(), files.end());

    std::vector<std::uint8_t> bytes;
    for (const fs::path& file : files) {
        if (!ReadWhole(file, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        std::printf("replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
        std::fflush(stdout);
        try {
            RunOne(bytes);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: escaped exception: %s\n", file.c_str(), e.what());
            return 1;
        } catch (...) {
            std::fprintf(stderr, "%s: escaped exception of unknown type\n", file.c_str());
            return 1;
        }
    }
    std::printf("%zu inputs replayed\n", files.size());
    return 0;
}
