/*
 * Collects the regular files below a folder by recursion, with every level appending to the same
 * result. A level first sorts its entries into files, subfolders and skipped ones, and adds files
 * and descends only after a complete listing. A folder that fails is recorded and left, while its
 * siblings are still walked.
 */
#include "core/folder_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace bb {
namespace {

namespace fs = std::filesystem;

std::string Join(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

void WalkFolder(const std::string& folder, FolderWalk& walk) {
    // Listed only when it can be both read and entered: a folder that can be read but not entered
    // gives names whose files cannot be opened.
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec || ::access(folder.c_str(), R_OK | X_OK) != 0) {
        walk.unreadable.push_back("cannot read folder: " + folder);
        return;
    }
    std::vector<std::string> files, folders;
    // A failed increment makes the iterator equal to end, so the check after the loop picks up the
    // error and the names gathered so far are dropped.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        const fs::file_status status = it->symlink_status(ec);
        if (ec) {
            walk.unreadable.push_back("cannot read folder: " + folder);
            return;
        }
        if (fs::is_symlink(status)) walk.skipped.push_back("link not followed: " + Join(folder, name));
        else if (fs::is_directory(status)) folders.push_back(name);
        else if (fs::is_regular_file(status)) files.push_back(name);
        else walk.skipped.push_back("not a regular file: " + Join(folder, name));
    }
    if (ec) {
        walk.unreadable.push_back("cannot read folder: " + folder);
        return;
    }
    // Directory order is unspecified; sorting makes the result repeatable. Files b and c beside a
    // folder a holding d give b, c, a/d.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : files) walk.files.push_back(Join(folder, name));
    for (const std::string& name : folders) WalkFolder(Join(folder, name), walk);
}

}  // namespace bb
