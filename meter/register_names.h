// The meter's registers by the names the program's pages give them, for what is seen
// only on the wire (listening to a line): the settings table's settings and the
// measurement page's readings, each with its page's units.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "meter/settings_table.h"

// The registers from `reference` on, named where known, with the values in `words`
// (one a register): "400147 Константа фильтра = 12", "332799 Q, л/мин = 12.346"; an
// unknown register as "400300 = 7". Without words, the names alone. Parts joined by
// "; ".
QString named_registers(int reference, int count, const std::vector<uint16_t>& words = {});
