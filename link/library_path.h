// Where the monitor finds its link library c_files/main.so.
#pragma once

#include <string>
#include <vector>

// The places looked at, in order: the working directory (a monitor started in its
// build folder, or beside a library of the user's own), then beside the executable:
// <exe dir>/c_files/main.so in a build folder, and the installed layout
// <exe dir>/../lib/kalmir-monitor/c_files/main.so.
std::vector<std::string> link_library_candidates();

// The first candidate that exists; empty with a one-line reason in `error` when
// none does.
std::string find_link_library(std::string& error);
