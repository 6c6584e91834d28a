#pragma once
// Writing a finished measurement into the archive table Analizy and the
// archive's running number. Moisture and difference are stored fixed-point.
#include <QDateTime>
#include <QString>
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

// Appends the row and returns its id. Throws db::DbError (for example when the
// product or operator no longer exists).
qint64 append(const Result &r);

} // namespace archive
