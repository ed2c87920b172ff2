#include "core/files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "core/error.h"

namespace bb {
namespace {

std::size_t ExtensionStart(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return path.size();
    if (path.find_first_of("/:", dot) != std::string::npos) return path.size();
    return dot;
}

}  // namespace

std::string MessageText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text.push_back('.');
    return text;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return p.lexically_normal().string();
}

std::string SystemErrorText(int error) {
    std::string text = std::strerror(error);
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text;
}

void ThrowFileError(std::string_view what, const std::string& path, int error) {
    throw Error(std::string(what) + " \"" + AbsolutePath(path) + "\". " + SystemErrorText(error));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string ExtractFileExt(const std::string& path) { return path.substr(ExtensionStart(path)); }

std::string ChangeFileExt(const std::string& path, std::string_view extension) {
    std::string result = path.substr(0, ExtensionStart(path));
    result.append(extension);
    return result;
}

std::string CompressedPath(const std::string& sourcePath, std::string_view extension) {
    return sourcePath + std::string(extension);
}

std::string RestoredPath(const std::string& sourcePath, std::string_view extension) {
    return ChangeFileExt(sourcePath, extension) + ExtractFileExt(sourcePath);
}

}  // namespace bb
