/*
 * Puts every shared setting declared in config.h back to the value its declaration gives, leaving
 * c_program as it is.
 */
#include "config.h"

namespace config {

void reset() {
    number_of_retries = 1;
    response_wait_ms = 500;
    tab_num = 0;
    flag_stopread_measure = 0;
    flag_read_doser = 0;
    closing = false;
    block_reads = false;
    device_num = 1;
    COM_port.clear();
    rate = 0;
    line = Line::serial;
    converter_host.clear();
    converter_port = 4001;
    listened_line.clear();
    flag_uv2 = 0;
    flag_current_exit = 0;
}

}  // namespace config
