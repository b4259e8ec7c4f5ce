/*
 * Builds the ordered list of places the link library may be and returns the first that exists on
 * disk. If none exists, the result is empty and the error names every place tried.
 */
#include "library_path.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "link/linklib.h"

#ifndef KALMIR_INSTALLED_LIBRARY
// Can be set at build time. It is joined to the executable's folder and normalised lexically, so
// the '..' is folded without touching the disk.
#define KALMIR_INSTALLED_LIBRARY "../lib/kalmir-monitor/c_files/main.so"
#endif

namespace {

// The executable's own folder, symlinks resolved, as the kernel knows it.
std::filesystem::path executable_dir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty path on failure makes link_library_candidates offer the working-directory path
    // alone.
    return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

std::vector<std::string> link_library_candidates() {
    std::vector<std::string> paths{link_library_path};
    const std::filesystem::path dir = executable_dir();
    if (!dir.empty()) {
        paths.push_back((dir / "c_files/main.so").string());
        paths.push_back((dir / KALMIR_INSTALLED_LIBRARY).lexically_normal().string());
    }
    return paths;
}

std::string find_link_library(std::string& error) {
    const std::vector<std::string> paths = link_library_candidates();
    for (const std::string& path : paths)
        if (access(path.c_str(), F_OK) == 0) return path;
    error = "cannot find link library c_files/main.so; looked at";
    // With two candidates the text reads 'looked at ./c_files/main.so, /x/c_files/main.so': a
    // space before the first path and a comma between the rest.
    for (std::size_t i = 0; i < paths.size(); ++i) error += (i ? ", " : " ") + paths[i];
    return {};
}
