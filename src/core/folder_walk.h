// Folders named as inputs: the regular files inside them, walked the same way by compare and by
// the workbench.
#pragma once

#include <string>
#include <vector>

namespace bb {

struct FolderWalk {
    // Regular files, as folder/name/...: each folder's own files sorted by name, then its
    // subfolders' in name order. Whether a file can be read is left to whoever opens it.
    std::vector<std::string> files;
    // Entries passed over on purpose: "link not followed: /x/y", "not a regular file: /x/fifo".
    std::vector<std::string> skipped;
    // Folders that could not be listed: "cannot read folder: /x/locked".
    std::vector<std::string> unreadable;
};

// Adds what the folder holds to walk. Symbolic links inside it are not followed (a link to a
// folder could loop; a link to a file would measure that file twice or outside the folder), and
// devices, pipes and sockets are no data to measure. The folder itself may be reached through a
// link.
void WalkFolder(const std::string& folder, FolderWalk& walk);

}  // namespace bb
