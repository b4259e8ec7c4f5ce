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

// The typed decimal `text` times `factor`, its fraction dropped (toward zero), worked
// out on the text's own digits: 0.29 x 100 is 29 and 1.13 x 3600 is 4068, where a
// double gives 28 and 4067. The text is read as parse_number reads it (point,
// exponent, blanks); nullopt for a text that is no finite decimal number, a
// negative factor, or a product beyond +-2^62.
std::optional<long long> scaled_whole(QStringView text, long long factor);

// The exact binary value printed with `decimals` digits after the point, ties to
// even; nan, inf and -inf by name; a negative zero keeps its sign.
QString fixed_text(double value, int decimals);

// Shortest text that reads back as the same double, with at least one digit after
// the point (4.0, 12.345).
QString shortest_text(double value);
