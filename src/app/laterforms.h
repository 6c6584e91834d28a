#pragma once
// Forms that are created at start-up in their fixed place but whose screens
// come with later work: the archive and the protocol. Each is an empty shell
// with its final class name.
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
