/*
 * Switches which meter on the shared line the link library addresses, and reads another meter's
 * identification by going there and back inside one link job. use_meter_address and
 * return_to_meter keep config::device_num and the change log's address in step with the library.
 * read_identification_at leaves both untouched, because the link ends at the address it started
 * from.
 */
#include "line_meters.h"

#include <QByteArray>
#include <QStringDecoder>
#include <memory>

#include "link/blocks.h"
#include "link/change_log.h"
#include "link/linklib.h"
#include "link/registers.h"
#include "state/config.h"

bool use_meter_address(int address) {
    const int rc = link_request([address](LinkLibrary& link) {
        return link.set_link_address ? link.set_link_address(address) : -1;
    });
    // A negative result, which a library without set_link_address also gives, leaves config and
    // the change log as they were.
    if (rc < 0) return false;
    config::device_num = address;
    change_log::set_address(address);  // known values are kept per meter
    forget_refused_blocks();           // what the meter refused may be served after a swap
    return true;
}

QString read_identification_at(int address, int tries) {
    // shared with the link thread's job, as read_identification's are
    auto data = std::make_shared<QByteArray>(255, '\0');
    // Stays -1 when the job never runs or fails, so such a try reads as no answer below.
    auto length = std::make_shared<int>(-1);
    const bool answered = request_with_tries(17, false, tries, [=](LinkLibrary& link) {
        if (!link.set_link_address || !link.report_slave_id) return -1;
        const int home = link.set_link_address(address);
        // home is the address before the move. The link is sent back to it after the read, whether
        // or not the read succeeded.
        if (home < 0) return -1;
        *length = link.report_slave_id(reinterpret_cast<uint8_t*>(data->data()), int(data->size()));
        link.set_link_address(home);
        return *length < 0 ? -1 : 0;
    });
    // the data ends with the run indicator
    if (!answered || *length <= 1) return {};
    QStringDecoder cp1251("windows-1251");
    // A length of 12 decodes the first 11 bytes from CP1251 and drops the trailing run indicator.
    return cp1251.decode(data->left(*length - 1));
}

void return_to_meter(int address) {
    std::lock_guard<LinkLock> hold(link_lock());
    LinkLibrary* link = config::c_program;
    // Checked after the lock is taken. When line_taken_elsewhere reports the line in other use,
    // the address is left as it is.
    if (line_taken_elsewhere()) return;
    if (link && link->set_link_address && link->set_link_address(address) >= 0) {
        config::device_num = address;
        change_log::set_address(address);
    }
}
