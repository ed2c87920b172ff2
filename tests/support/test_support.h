// Helpers shared by the test suites.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/memory_stream.h"

namespace bbtest {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
void WriteFile(const std::filesystem::path& path, const std::string& text);
Bytes ToBytes(const std::string& text);
// unit, times over.
Bytes Repeat(const Bytes& unit, std::size_t times);
Bytes Repeat(const std::string& unit, std::size_t times);
// The parts one after another.
Bytes Concat(std::initializer_list<Bytes> parts);
// Parses "0E 00 08 ..." (blanks optional) into bytes.
Bytes Hex(const std::string& hex);
// Deterministic pseudo-random bytes.
Bytes RandomBytes(std::size_t n, std::uint32_t seed);
// A stream holding bytes, its block exactly as long as its content (so that a step reading past
// the end is caught under the sanitizers), position 0.
bb::MemoryStream StreamOf(const Bytes& bytes);
// The bytes below a stream's size.
Bytes ContentOf(const bb::MemoryStream& stream);

// The bundled sample's bytes (samples/medium.json).
Bytes SampleJson();

// A word quoted for the shell.
std::string ShellQuote(const std::string& word);

struct CommandResult {
    int status;       // the exit status, -1 when the command did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};
// Runs a shell command and collects its exit status and both output streams.
CommandResult RunCommand(const std::string& command);

}  // namespace bbtest
