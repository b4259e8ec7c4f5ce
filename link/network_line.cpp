/*
 * Chooses the link library's TCP opener for the line kind and turns its connect failures into
 * messages for the user.
 */
#include "network_line.h"

#include "link/linklib.h"

int open_network_link(LinkLibrary& link, config::Line line, int address, const QByteArray& host,
                      int port, TimeoutParts response) {
    // A serial line, or an opener the library lacks, leaves open null, so the result is -1.
    // network_connect_failure gives an empty message for -1.
    const LinkLibrary::BuildServerTcp open = line == config::Line::gateway ? link.build_server_tcp
                                             : line == config::Line::rtu_over_tcp
                                                 ? link.build_server_rtu_tcp
                                                 : nullptr;
    return open ? open(address, host.constData(), port, response.seconds, response.micros) : -1;
}

QString network_connect_failure(int result) {
    switch (result) {
        case -5:
            return QStringLiteral("Шлюз не найден:\nнеизвестный адрес");
        case -6:
            return QStringLiteral("Шлюз отказал\nв соединении");
        case -7:
            return QStringLiteral("Шлюз не отвечает\n");
        default:
            return {};
    }
}
