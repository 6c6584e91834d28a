#pragma once
// The single row of lastused: the choices the loading form remembers.
namespace lastused {

struct Choices {
    int product = 0;  // Pr_code
    int oper = 0;     // Op_code
    int vlaga = 0;    // 0 without, 1 with pre-drying
    int metod = 0;    // index of the method list
};

// The remembered choices (zeros when the row cannot be read).
Choices read();
// Stores the choices in the row. Throws db::DbError.
void write(const Choices &c);

} // namespace lastused
