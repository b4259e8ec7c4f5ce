// Several meters on one link (a serial line, or the line behind a Modbus TCP gateway):
// which meter every following exchange goes to, and the identification of a meter on
// the line other than the one the link talks to.
#pragma once

#include <QString>

// Moves the open link to the meter at `address`, without closing the port: one link
// request, nothing on the wire. config::device_num follows. False when no link is open
// or the link library cannot move it.
bool use_meter_address(int address);

// The identification text of the meter at `address` on the open link, read without
// leaving the meter the link talks to: up to `tries` tries, each one exchange made with
// the link moved there and back under the link lock, so that no worker's exchange goes
// to the other meter meanwhile. Empty when no try was answered well.
QString read_identification_at(int address, int tries);

// Moves the link back to the meter at `address` at the end of a run that may have been
// cancelled: made at once under the link lock (after the exchange under way, if any),
// never itself cancelled; it sends nothing. config::device_num follows.
void return_to_meter(int address);
