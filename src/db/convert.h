#pragma once
#include <QString>
#include <optional>

// The integer a text denotes (decimal, optional sign), or 0 when it is empty or
// not a valid integer. Never fails.
int convertstrtoint(const QString &value);

// "true"/"false" in any letter case, or a number (0 = false, anything else =
// true). Anything else has no boolean meaning: nullopt.
std::optional<bool> textToBool(const QString &value);
