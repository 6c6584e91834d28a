#pragma once
// A reference list of the archive: products (product: Pr_code, Pr_name) or
// operators (operator: Op_code, Op_name). The combos and the list editor of
// one kind share one instance and follow its changed() signal.
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

class ReferenceList : public QObject {
    Q_OBJECT
public:
    enum class Kind { Products, Operators };
    struct Row {
        int id = 0;
        QString name;
    };

    explicit ReferenceList(Kind kind, QObject *parent = nullptr);

    Kind kind() const { return kind_; }
    // The rows in name order (when the shared archive's server is away, the
    // rows as last read from it, kept in the local file).
    QVector<Row> rows() const;
    // Adds a name and returns its new identifier (on a shared archive, the
    // existing row's when the name is there already). Throws db::DbError;
    // db::ServerUnavailable when the shared archive's server is away.
    int addName(const QString &name);
    // Renames a row. On a shared archive the name of a row never changes
    // (results archived with it keep reading it): the new name is added and
    // the old row switched off. Throws db::DbError.
    void rename(int id, const QString &name);
    // Deletes a row; on a shared archive switches it off (the server's trail
    // records it). Throws db::DbError, notably when archived results still
    // refer to a local row (the database refuses).
    void remove(int id);

signals:
    // After every insert, rename or delete.
    void changed();

private:
    int addOnServer(QSqlDatabase &c, const QString &name);
    void switchOff(QSqlDatabase &c, int id);

    Kind kind_;
    QString table_, idColumn_, nameColumn_;
};
