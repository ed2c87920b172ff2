// File names and file-system texts: where a run puts its files and how file errors read.
#pragma once

#include <string>
#include <string_view>

namespace bb {

// The path made absolute against the working directory, as the file messages show it.
std::string AbsolutePath(const std::string& path);
// The operating system's description of an errno value, trailing blanks and full stops removed.
std::string SystemErrorText(int error);
// Throws the file messages' Error: what, the absolute path in quotes, and the system's reason:
// "Cannot open file \"/abs/path\". No such file or directory".
[[noreturn]] void ThrowFileError(std::string_view what, const std::string& path, int error);

// Whether a and b are the same text ignoring ASCII case: how names of codecs are looked up.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The extension of a path: from its last dot on, unless a folder separator or a drive separator
// (the colon) follows that dot.
std::string ExtractFileExt(const std::string& path);
// The path with its extension replaced (or the new one appended when it has none).
std::string ChangeFileExt(const std::string& path, std::string_view extension);
// source + ".lzo": where a run saves the container.
std::string CompressedPath(const std::string& sourcePath, std::string_view extension);
// medium.json gives medium.lzo.json: where a run saves the restored bytes.
std::string RestoredPath(const std::string& sourcePath, std::string_view extension);

}  // namespace bb
