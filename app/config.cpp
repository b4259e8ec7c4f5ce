/*
 * Loads the link library once per process into a function-local static, trying again on a later
 * call after a failure. It then resets the shared state and points c_program at the library.
 */
#include "config.h"

#include "app/library_path.h"
#include "link/linklib.h"

namespace config {

void reset() {
    number_of_retries = 1;
    tab_num = 0;
    flag_stopread_measure = 0;
    flag_read_doser = 0;
    device_num = 1;
    COM_port.clear();
    rate = 0;
    flag_uv2 = 0;
    flag_current_exit = 0;
}

bool start(std::string& error) {
    static LinkLibrary link;
    static bool loaded = false;
    if (!loaded) {
        const std::string path = find_link_library(error);
        if (path.empty()) return false;
        loaded = load_link_library(path.c_str(), link, error);
    }
    if (!loaded) return false;
    reset();
    c_program = &link;
    return true;
}

}  // namespace config
