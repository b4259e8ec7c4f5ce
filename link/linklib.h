// Binding of the link library c_files/main.so, loaded at run time.
#pragma once

#include <cstdint>
#include <string>

struct LinkLibrary {
    using BuildServer = int (*)(int, const char*, int, char, uint32_t, uint32_t, uint32_t,
                                uint32_t);
    using Close = int (*)();
    using ReadWords = int (*)(uint16_t*, int);
    using WriteWords = int (*)(const uint16_t*, int);
    using WriteU32 = int (*)(const uint32_t*, int);
    using LastFailure = int (*)();
    using LinkLost = int (*)();
    using ReportSlaveId = int (*)(uint8_t*, int);
    using ResetLinkSettings = int (*)();
    using ReadBlock = int (*)(uint16_t*, int, int);
    using BuildServerTcp = int (*)(int, const char*, int, uint32_t, uint32_t);
    using SetLinkAddress = int (*)(int);
    using SendGate = int (*)();
    using SetSendGate = void (*)(SendGate);
    using LastRequestSent = int (*)();

    BuildServer build_server = nullptr;
    Close close_connection = nullptr;
    ReadWords read_discrete_output_type = nullptr;
    ReadWords read_discrete_output_type32 = nullptr;
    ReadWords read_reg_entry = nullptr;
    ReadWords read_discrete_input = nullptr;
    ReadWords read_discrete_input32 = nullptr;
    ReadWords read_reg_entry_input = nullptr;
    WriteWords write_discrete_output_type = nullptr;
    WriteU32 write_discrete_output_type32 = nullptr;
    WriteWords write_reg_entry = nullptr;
    // Optional: the kind of the last exchange's failure (c_files/main.c); null when
    // the library has none.
    LastFailure last_failure = nullptr;
    // Optional: 1 when the open link's port vanished or its line was hung up.
    LinkLost link_lost = nullptr;
    // Optional: the identification (function 17) through the link, answer checked: its
    // data (identification text, run indicator) into the buffer; the length, or -1.
    ReportSlaveId report_slave_id = nullptr;
    // Optional: the link-settings reset (function 8) through the link, echo checked.
    ResetLinkSettings reset_link_settings = nullptr;
    // Optional: `count` neighbouring holding / input registers from an address in one
    // request (link/blocks.h); null when the library has none.
    ReadBlock read_holding_block = nullptr;
    ReadBlock read_input_block = nullptr;
    // Optional: a Modbus TCP link to a gateway (address, host, port, response wait);
    // 0, or -5 host unknown, -6 connection refused, -7 no answer to the connect.
    BuildServerTcp build_server_tcp = nullptr;
    // Optional: RTU frames over a TCP connection to a serial server in transparent mode
    // (address, host, port, response wait); the same results as build_server_tcp.
    BuildServerTcp build_server_rtu_tcp = nullptr;
    // Optional: moves the open link to another meter address on its line; the address
    // before, or -1 (no link open, no address).
    SetLinkAddress set_link_address = nullptr;
    // Optional: a question the library asks right before a request goes out; nonzero:
    // the request was withdrawn and is not sent. Installed by load_link_library.
    SetSendGate set_send_gate = nullptr;
    // Optional: 1 when the last exchange's request went out on the line.
    LastRequestSent last_request_sent = nullptr;

    void* handle = nullptr;
};

// Where the monitor finds the library, relative to the working directory.
inline constexpr const char* link_library_path = "./c_files/main.so";

// Loads the library and resolves every entry point. On failure returns false and
// puts a one-line reason into `error`.
bool load_link_library(const char* path, LinkLibrary& lib, std::string& error);
