/*
 * Supplies the test programs with temporary folders, whole-file reading and writing, byte
 * builders, stream conversions and a shell runner. Bytes is the common currency: text, hex and
 * files are turned into it, StreamOf carries it into a stream and ContentOf brings it back. File
 * and process helpers throw when they cannot do their work, so a broken setup is not mistaken for
 * a result. Linking this code in also calls KeepFreedMemory during static initialisation.
 */
#include "support/test_support.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

#include "core/heap.h"

namespace bbtest {
namespace {

// The test programs use the allocator as the front ends do.
const bool kFreedMemoryKept = (bb::KeepFreedMemory(), true);

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "blockbench-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, hence the writable buffer. The path is stored only after
    // the folder exists.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor. Symbolic
    // links inside the folder are removed themselves, and their targets are left alone.
    std::filesystem::remove_all(path_, ec);
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open as well, because writing to a stream that did not open leaves it in a
    // failed state.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFile(const std::filesystem::path& path, const std::string& text) { WriteFile(path, ToBytes(text)); }

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Repeat(const Bytes& unit, std::size_t times) {
    Bytes out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

Bytes Repeat(const std::string& unit, std::size_t times) { return Repeat(ToBytes(unit), times); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Hex(const std::string& hex) {
    Bytes out;
    int nibbles = 0;
    unsigned value = 0;
    for (char ch : hex) {
        int digit;
        if (ch >= '0' && ch <= '9') digit = ch - '0';
        else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
        else continue;
        value = value * 16 + static_cast<unsigned>(digit);
        if (++nibbles == 2) {
            out.push_back(static_cast<std::uint8_t>(value));
            nibbles = 0;
            value = 0;
        }
    }
    if (nibbles != 0) throw std::invalid_argument("odd number of hex digits");
    return out;
}

Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes out(n);
    // The low byte of each draw is used without a distribution: the standard fixes mt19937's
    // sequence but not what distributions make of it, so a seed gives the same bytes everywhere.
    for (auto& b : out) b = static_cast<std::uint8_t>(gen());
    return out;
}

bb::MemoryStream StreamOf(const Bytes& bytes) {
    bb::MemoryStream stream;
    stream.SetSize(static_cast<std::int64_t>(bytes.size()));
    // An empty vector's data pointer may be null, which memcpy must not be given even for 0 bytes.
    if (!bytes.empty()) std::memcpy(stream.Memory(), bytes.data(), bytes.size());
    return stream;
}

Bytes ContentOf(const bb::MemoryStream& stream) {
    if (stream.Size() == 0) return {};
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

Bytes SampleJson() { return ReadFile(BLOCKBENCH_SOURCE_DIR "/samples/medium.json"); }

std::string ShellQuote(const std::string& word) {
    std::string quoted = "'";
    // A quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
    // added and the word reopened: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

CommandResult RunCommand(const std::string& command) {
    TempDir scratch;
    const std::string errPath = scratch / "stderr";
    // Standard error goes to a file because popen gives only one pipe, which carries standard
    // output.
    FILE* pipe = ::popen((command + " 2>" + ShellQuote(errPath)).c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen failed");
    std::string out;
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, got);
    // pclose waits for the command to end, so it has to come before the error file is read.
    const int status = ::pclose(pipe);
    const Bytes err = ReadFile(errPath);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, std::string(err.begin(), err.end())};
}

}  // namespace bbtest
