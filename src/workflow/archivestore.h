#pragma once
// Writing a finished measurement into the archive table Analizy and the
// archive's running number. Moisture and difference are stored fixed-point.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

namespace archive {

struct Result {
    QString np;                // sample number
    std::optional<int> gostId; // template identifier; none stores NULL
    int idOperator = 0;
    int idProduct = 0;
    double vlaznost = 0;       // percent
    double dW = 0;             // percent
    QDateTime when;
};

// One archived result as the archive lists it, newest first.
struct Row {
    int Npp = 0;          // running number in the listing, from 1
    qint64 id = 0;
    QString Np;
    QDateTime Data;
    int Product = 0, Operator = 0;
    QVariant Gost;        // template identifier, null when none
    double Vlaznost = 0, dW = 0;
    QString Op_name, Pr_name;
    QString nameGost;     // the template's name, "Ошибка" when no single row has the identifier
};

// Every archived result ordered by Data descending, with the names looked up.
// Throws db::DbError.
QVector<Row> rows();

// Appends the row and returns its id. Throws db::DbError (for example when the
// product or operator no longer exists).
qint64 append(const Result &r);

} // namespace archive
