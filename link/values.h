// Text <-> number conversions the monitor uses everywhere. All of them ignore the
// process locale: the meter's numbers always use a point as decimal separator.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// A decimal number: optional sign, digits with an optional point and exponent, or
// nan/inf; blanks around it allowed.
std::optional<double> parse_number(QStringView text);

// A whole decimal number: optional sign and digits, blanks around it allowed.
std::optional<long long> parse_whole(QStringView text);

// The exact binary value printed with `decimals` digits after the point, ties to
// even; nan, inf and -inf by name; a negative zero keeps its sign.
QString fixed_text(double value, int decimals);

// Shortest text that reads back as the same double, with at least one digit after
// the point (4.0, 12.345).
QString shortest_text(double value);
