/*
 * Makes a title from a program path: "/opt/BlockBench.bin" gives "Blockbench".
 */
#include "app/titles.h"

#include <cctype>

namespace bb {

std::string ApplicationTitle(std::string_view programPath) {
    const std::size_t slash = programPath.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    std::string title(name);
    // Starts at 1 so that the first letter keeps its case.
    for (std::size_t i = 1; i < title.size(); ++i)
        title[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[i])));
    return title;
}

}  // namespace bb
