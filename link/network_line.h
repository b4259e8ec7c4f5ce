// A link over TCP: Modbus TCP to a gateway, or RTU frames to a serial server in
// transparent mode. Both fail the same ways, and are said the same way.
#pragma once

#include <QByteArray>
#include <QString>

#include "link/frames.h"
#include "state/config.h"

struct LinkLibrary;

// Opens the link to the meter at `address` behind host:port (the caller holds the link):
// 0, or -5 host unknown, -6 refused, -7 no answer to the connect, -1 otherwise (also
// when the library has no such link, or `line` is the serial one).
int open_network_link(LinkLibrary& link, config::Line line, int address, const QByteArray& host,
                      int port, TimeoutParts response);

// Why a connect over TCP failed, in two lines, from open_network_link's result; empty
// for a result that names no reason.
QString network_connect_failure(int result);
