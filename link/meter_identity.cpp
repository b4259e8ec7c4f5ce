/*
 * Keeps the identity of the meter the link talks to behind a mutex, and passes its serial number
 * to the change log each time it is set. read_identity reads both parts and stores them,
 * current_identity returns a copy, and identity_key turns one identity into a string for
 * comparison.
 */
#include "meter_identity.h"

#include <mutex>

#include "link/change_log.h"
#include "link/frames.h"
#include "link/registers.h"

namespace {

std::mutex identity_lock;
MeterIdentity identity_now;

}  // namespace

MeterIdentity read_identity(int tries) {
    MeterIdentity identity;
    identity.identification = read_identification(tries);
    const IntRead serial = read_discrete32(meter_serial_reg);
    // A failed serial read leaves serial empty.
    if (serial.ok()) identity.serial = serial.value;
    set_current_identity(identity);
    return identity;
}

MeterIdentity current_identity() {
    std::lock_guard<std::mutex> hold(identity_lock);
    return identity_now;
}

void set_current_identity(const MeterIdentity& identity) {
    {
        std::lock_guard<std::mutex> hold(identity_lock);
        identity_now = identity;
    }
    // the change log names the meter by its serial number from now on
    change_log::set_serial(identity.serial);
}

QString identity_key(const MeterIdentity& identity) {
    // Serial 123 with text 'KSI' gives '123|KSI'. With no serial it gives '?|KSI'.
    return QStringLiteral("%1|%2").arg(
        identity.serial ? QString::number(*identity.serial) : QStringLiteral("?"),
        identity.identification);
}
