#pragma once
// The unit's balance-port settings as the settings dialog shows them and the
// link sends them: both read them here, so a stored value neither of them can
// use (not a number, or no item of its control) gives both the same default.
namespace comlink {

struct BalancePortSettings {
    int speed = 0;      // item index into 600..115200 baud
    int wordLength = 0; // 0: 8 bits, 1: 9 bits
    int stopBits = 0;   // 0: one, 1: two
    int parity = 0;     // 0: none, 1: even, 2: odd
};

// Number of items of each setting (the indexes run from 0).
inline constexpr int kSpeedCount = 11;
inline constexpr int kWordLengthCount = 2;
inline constexpr int kStopBitsCount = 2;
inline constexpr int kParityCount = 3;

// "speed", "WordLength", "StopBits", "Parity" from the settings store; a
// missing or unreadable value is that setting's default (speed: 9600 baud,
// the others item 0).
BalancePortSettings storedBalancePort();

} // namespace comlink
