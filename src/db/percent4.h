#pragma once
// Moisture and difference are kept in the archive as plain numbers in per
// cent, rounded to four decimals when written: any SQLite tool shows and
// accepts per cent, and a value such as 12.3456 reads back as 12.3456.
namespace percent4 {
// value rounded to four decimals, halves away from zero.
double round4(double value);
}
