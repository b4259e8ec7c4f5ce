/*
 * Opens the link inside link_request. A serial line goes to build_server with no parity, and a TCP
 * line goes to open_network_link, which takes `rate` as the TCP port.
 */
#include "open_link.h"

#include "link/linklib.h"
#include "link/network_line.h"
#include "link/registers.h"

int open_meter_link(config::Line line, int address, TimeoutParts response, TimeoutParts byte,
                    int rate, const QByteArray& port) {
    if (line != config::Line::serial)
        return link_request([=](LinkLibrary& link) {
            return open_network_link(link, line, address, port, rate, response);
        });
    return link_request([=](LinkLibrary& link) {
        return link.build_server(address, port.constData(), rate, 'N', response.seconds,
                                 response.micros, byte.seconds, byte.micros);
    });
}
