// Application state shared by the main window and the tabs.
#pragma once

#include <QString>
#include <atomic>
#include <string>

struct LinkLibrary;

namespace config {

inline LinkLibrary* c_program = nullptr;        // the loaded link library
inline std::atomic<int> number_of_retries{1};   // tries per register access
inline std::atomic<int> response_wait_ms{500};  // response wait of the open link
inline std::atomic<int> tab_num{0};             // display position of the selected tab
inline std::atomic<int> flag_stopread_measure{0};
inline std::atomic<int> flag_read_doser{0};
inline int device_num = 1;  // address of the connected meter
inline QString COM_port;    // port of the open link
inline int rate = 0;        // bit rate of the open link
inline int flag_uv2 = 0;
inline int flag_current_exit = 0;

// Sets every item but c_program to its initial value.
void reset();

// Start-up: loads the link library into c_program (once per process), from
// ./c_files/main.so or else beside the executable (app/library_path.h), sets every
// other item to its initial value and puts Qt's own dialog texts in Russian (now, or
// when the application object is made). On failure returns false with a one-line
// reason in `error`.
bool start(std::string& error);

}  // namespace config
