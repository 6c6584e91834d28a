#include "app/laterforms.h"
#include "link/fifostream.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
void placeholder(QWidget *w, const QString &caption)
{
    w->setWindowTitle(caption);
    auto *lay = new QVBoxLayout(w);
    lay->addWidget(new QLabel(QStringLiteral("Раздел «%1» будет доступен в следующей версии программы.").arg(caption)));
}
} // namespace

TfrmArxiv::TfrmArxiv(QWidget *parent) : QWidget(parent, Qt::Window) { placeholder(this, QStringLiteral("Архив")); }
TfrmProtokol::TfrmProtokol(QWidget *parent) : QWidget(parent, Qt::Window) { placeholder(this, QStringLiteral("Протокол")); }

Tsform::Tsform(QWidget *parent) : QDialog(parent)
{
    placeholder(this, QStringLiteral("Весы"));
    Timer1.setInterval(10);
    connect(&Timer1, &QTimer::timeout, this, &Tsform::Timer1Timer);
}

void Tsform::Timer1Timer()
{
    if (!fifo_)
        return;
    char buf[4096];
    for (;;) {
        const std::int32_t n = std::min<std::int32_t>(fifo_->BufferReadSize(), sizeof buf);
        if (n <= 0)
            break;
        fifo_->Read(buf, n);
        drained_ += n;
    }
}
