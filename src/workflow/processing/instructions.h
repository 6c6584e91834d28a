#pragma once
// The operating instructions shown beside the weighing tables.
#include <QString>

namespace instructions {
// While preparing and doing the pre-drying and its cooling.
QString preDrying();
// From the preparation of the drying on.
QString drying();
} // namespace instructions
