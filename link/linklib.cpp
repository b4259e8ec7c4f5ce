/*
 * Opens the link library with dlopen and fills a LinkLibrary with its entry points. The eleven
 * required ones must all resolve, or the handle is closed and loading fails. The optional ones are
 * looked up afterwards and stay null when the library lacks them. Finally the send gate is
 * installed, so the library can ask whether a request was withdrawn just before sending it.
 */
#include "linklib.h"

#include <dlfcn.h>

#include "link/sequence.h"

namespace {

// "Отмена" or the window's close withdrew the request about to go out.
int request_gate() { return request_withdrawn() ? 1 : 0; }

// Casts the dlsym result to the member's own pointer type. A missing symbol writes the error and
// returns false, and the && chain in the caller stops at the first one.
template <class Fn>
bool resolve(void* handle, const char* name, Fn& fn, std::string& error) {
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!fn) error = std::string("link library has no entry point ") + name;
    return fn != nullptr;
}

}  // namespace

bool load_link_library(const char* path, LinkLibrary& lib, std::string& error) {
    // RTLD_NOW resolves all of the library's undefined symbols at load, so a library that cannot
    // be bound fails here and not during an exchange. RTLD_LOCAL keeps its symbols out of later
    // symbol lookups.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = std::string("cannot load link library ") + path + ": " + (why ? why : "unknown");
        return false;
    }
    // Filled in as a local copy, so the caller's `lib` is written only when every required entry
    // resolved.
    LinkLibrary l;
    l.handle = handle;
    bool ok =
        resolve(handle, "build_server", l.build_server, error) &&
        resolve(handle, "close_connection", l.close_connection, error) &&
        resolve(handle, "read_discrete_output_type", l.read_discrete_output_type, error) &&
        resolve(handle, "read_discrete_output_type32", l.read_discrete_output_type32, error) &&
        resolve(handle, "read_reg_entry", l.read_reg_entry, error) &&
        resolve(handle, "read_discrete_input", l.read_discrete_input, error) &&
        resolve(handle, "read_discrete_input32", l.read_discrete_input32, error) &&
        resolve(handle, "read_reg_entry_input", l.read_reg_entry_input, error) &&
        resolve(handle, "write_discrete_output_type", l.write_discrete_output_type, error) &&
        resolve(handle, "write_discrete_output_type32", l.write_discrete_output_type32, error) &&
        resolve(handle, "write_reg_entry", l.write_reg_entry, error);
    if (!ok) {
        // Unloads the partly resolved library before returning, so no handle stays open. The error
        // already names the missing entry.
        dlclose(handle);
        return false;
    }
    // Optional entries: dlsym's null is stored as it is.
    l.last_failure = reinterpret_cast<LinkLibrary::LastFailure>(dlsym(handle, "last_failure"));
    l.link_lost = reinterpret_cast<LinkLibrary::LinkLost>(dlsym(handle, "link_lost"));
    l.report_slave_id =
        reinterpret_cast<LinkLibrary::ReportSlaveId>(dlsym(handle, "report_slave_id"));
    l.reset_link_settings =
        reinterpret_cast<LinkLibrary::ResetLinkSettings>(dlsym(handle, "reset_link_settings"));
    l.read_holding_block =
        reinterpret_cast<LinkLibrary::ReadBlock>(dlsym(handle, "read_holding_block"));
    l.read_input_block =
        reinterpret_cast<LinkLibrary::ReadBlock>(dlsym(handle, "read_input_block"));
    l.build_server_tcp =
        reinterpret_cast<LinkLibrary::BuildServerTcp>(dlsym(handle, "build_server_tcp"));
    l.build_server_rtu_tcp =
        reinterpret_cast<LinkLibrary::BuildServerTcp>(dlsym(handle, "build_server_rtu_tcp"));
    l.set_link_address =
        reinterpret_cast<LinkLibrary::SetLinkAddress>(dlsym(handle, "set_link_address"));
    l.set_send_gate = reinterpret_cast<LinkLibrary::SetSendGate>(dlsym(handle, "set_send_gate"));
    l.last_request_sent =
        reinterpret_cast<LinkLibrary::LastRequestSent>(dlsym(handle, "last_request_sent"));
    // request_gate answers 1 once request_withdrawn is set, which tells the library not to send
    // that request.
    if (l.set_send_gate) l.set_send_gate(&request_gate);
    lib = l;
    return true;
}
