#pragma once

#include <string_view>
#include <vector>

// The console's files as the build lists them (serve/CMakeLists.txt): each file of the web
// folder with its type and the paths a request names it by. Made at build time.
namespace orvella::serve {

struct WebFileEntry {
    std::string_view file;  // in the web folder
    std::string_view contentType;
    std::vector<std::string_view> paths;
};
[[nodiscard]] const std::vector<WebFileEntry>& webFileList();

}  // namespace orvella::serve
