// Application state shared by the main window and the tabs.
#pragma once

#include <QString>
#include <atomic>

struct LinkLibrary;

namespace config {

inline LinkLibrary* c_program = nullptr;        // the loaded link library
inline std::atomic<int> number_of_retries{1};   // tries per register access
inline std::atomic<int> response_wait_ms{500};  // response wait of the open link
inline std::atomic<int> tab_num{0};             // display position of the selected tab
inline std::atomic<int> flag_stopread_measure{0};
inline std::atomic<int> flag_read_doser{0};
// The main window is closing: an access makes no further try, so the program ends
// within the exchange on the wire
inline std::atomic<bool> closing{false};
// "Групповое чтение": neighbouring registers read in one request (link/blocks.h); the
// window loads and saves it with the user's settings
inline std::atomic<bool> block_reads{false};
inline int device_num = 1;  // address of the connected meter
inline QString COM_port;    // port of the open link ("host:port" over TCP)
inline int rate = 0;        // bit rate of the open link (0 over TCP: the line is behind it)
// What the open link (or the last one) runs on.
enum class Line { serial, gateway, rtu_over_tcp };
inline Line line = Line::serial;
// The serial server (RTU over TCP) last connected to, offered at the next start; the
// window keeps it with the user's settings. 4001 is many converters' first TCP port.
inline QString converter_host;
inline int converter_port = 4001;
// The line "Прослушивание линии" listens to (a port path, or a serial server's
// "host:port"); empty when none. No link of the program's own is opened on it.
inline QString listened_line;
inline int flag_uv2 = 0;
inline int flag_current_exit = 0;

// Sets every item but c_program to its initial value.
void reset();

}  // namespace config
