/*
 * Supplies the initialization page's diameters, whose positions index the per-diameter tables of
 * the header, so this order must match those tables entry for entry.
 */
#include "initialization.h"

namespace initialization {

const QStringList& diameters() {
    static const QStringList list = {
        "8",   "10",  "15",  "20",  "25",   "32",   "40",   "50",   "65",   "80",  "100", "150",
        "200", "250", "300", "350", "400",  "450",  "500",  "550",  "600",  "650", "700", "750",
        "800", "850", "900", "950", "1000", "1050", "1100", "1150", "1200", "125"};
    return list;
}

}  // namespace initialization
