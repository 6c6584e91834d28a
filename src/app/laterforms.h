#pragma once
// Forms that are created at start-up in their fixed place but whose screens
// come with later work: the archive and protocol, the settings dialog and the
// heater service views. Each is an empty shell with its final class name.
#include <QDialog>
#include <QWidget>

class TfrmArxiv : public QWidget {
    Q_OBJECT
public:
    explicit TfrmArxiv(QWidget *parent = nullptr);
};

class TfrmProtokol : public QWidget {
    Q_OBJECT
public:
    explicit TfrmProtokol(QWidget *parent = nullptr);
};

class Tformset : public QDialog {
    Q_OBJECT
public:
    explicit Tformset(QWidget *parent = nullptr);
};

class Tsten : public QDialog {
    Q_OBJECT
public:
    explicit Tsten(QWidget *parent = nullptr);
};

class TForm8 : public QDialog {
    Q_OBJECT
public:
    explicit TForm8(QWidget *parent = nullptr);
};

class Tctemp : public QDialog {
    Q_OBJECT
public:
    explicit Tctemp(QWidget *parent = nullptr);
};
