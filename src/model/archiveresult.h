#pragma once
// A finished measurement as the archive keeps it, and the text form of its
// time stamp in the archive's Data column. Written to the local archive
// (workflow/archive) or queued for the shared archive (sharedarchive/outbox).
#include <QDateTime>
#include <QString>
#include <optional>

#include "model/testrecord.h"

namespace archive {

struct Result {
    QString np;                // sample number
    std::optional<int> gostId; // template identifier; none stores NULL
    int idOperator = 0;
    int idProduct = 0;
    double vlaznost = 0;       // percent
    double dW = 0;             // percent
    QDateTime when;
    // The method's name: when the archive is shared and the template's
    // identifier was not at hand, the server finds it by this name.
    QString metod = {};
    // The product's and the operator's names as chosen: the outbox keeps
    // them so that a result waiting for the server is listed by name.
    QString productName = {};
    QString operatorName = {};
    // The test's record, kept beside the result; none for a result without one.
    std::optional<testrecord::Archived> record = {};
};

// The text form of Data in the table.
inline QString dataText(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
inline QDateTime dataFromText(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace archive
