#pragma once
// Forms that are created at start-up in their fixed place but whose screens
// come with later work: the archive and protocol and the weight capture
// dialog. Each is an empty shell
// with its final class name; the weight dialog already drains the balance
// FIFO so that balance bytes never pile up.
#include <QDialog>
#include <QTimer>
#include <QWidget>

class TFIFOStream;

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

// The weight capture dialog. Its 10 ms timer is enabled by the link's owner
// once the worker runs; until the balance screens exist it reads the FIFO and
// discards the bytes.
class Tsform : public QDialog {
    Q_OBJECT
public:
    explicit Tsform(QWidget *parent = nullptr);
    void attachFifo(TFIFOStream *fifo) { fifo_ = fifo; }
    QTimer Timer1;
    void Timer1Timer();
    qint64 bytesDrained() const { return drained_; }

private:
    TFIFOStream *fifo_ = nullptr;
    qint64 drained_ = 0;
};
