#pragma once
// Carries a laboratory's local archive (rows, products, operators,
// templates) to the shared archive on the server, in one transaction.
#include <QSqlDatabase>

namespace db {

struct CopyCounts {
    int rows = 0;      // archive rows written
    int skipped = 0;   // archive rows already on the server, carried before
    int products = 0;  // names new to the server
    int operators = 0;
    int templates = 0;
};

// Identifiers are mapped: a product or operator becomes the server's row of
// the same name (made when missing); a template becomes the server's row of
// the same name and values, or a new one with a new identifier. Each archive
// row gets a key made from the local file's identifier (databaseIdentity) and
// the row's local identifier, so a second run carries nothing twice; a row
// carried by an earlier version under its older key is recognised too. All or nothing: any failure rolls the
// server back. Throws DbError.
CopyCounts copyArchive(QSqlDatabase &local, QSqlDatabase &server);

} // namespace db
