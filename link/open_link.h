// Opening the link: a serial port with its bit rate, a Modbus TCP gateway, or a serial
// server carrying RTU frames; the connection tab and the command line open it alike.
#pragma once

#include <QByteArray>

#include "link/frames.h"
#include "state/config.h"

// Opens the link to the meter at `address` under the link lock. `port` is the serial
// port's path or the host; `rate` the bit rate, or the TCP port over TCP. The link
// library's result: 0 open, -3 no access to the port, -4 no such port, -5 to -7 as
// open_network_link says.
int open_meter_link(config::Line line, int address, TimeoutParts response, TimeoutParts byte,
                    int rate, const QByteArray& port);
