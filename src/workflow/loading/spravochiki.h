#pragma once
// The reference-list editor: a one-column grid over products or operators
// with "Добавить" and "Удалить". Closes when it loses the focus.
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class ReferenceList;

class TfrmSpravochiki : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSpravochiki(QWidget *parent = nullptr);

    // Binds the grid to a list and sets the headline ("Список продуктов", "Операторы").
    void setList(ReferenceList *list, const QString &caption);
    ReferenceList *list() const { return list_; }

    void btnAddClick(); // a new empty row, ready for typing
    void btnDelClick(); // asks, deletes; refused while archived results use the row
    // Commits an unfinished row; an empty or refused one is dropped.
    void FormCloseQuery();

    QLabel *lblCaption = nullptr;
    QTableWidget *DBGrid1 = nullptr;
    QPushButton *btnDel = nullptr;
    QPushButton *btnAdd = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void reload();
    void itemEdited(QTableWidgetItem *item);

    ReferenceList *list_ = nullptr;
    bool reloading_ = false;
    bool asking_ = false;
};
