/*
 * Builds the archive and protocol forms as separate top-level windows, each titled by its caption
 * and holding one notice label.
 */
#include "app/laterforms.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
void placeholder(QWidget *w, const QString &caption)
{
    w->setWindowTitle(caption);
    // Constructed with w, the layout is installed on w and owned by it.
    auto *lay = new QVBoxLayout(w);
    lay->addWidget(new QLabel(QStringLiteral("Раздел «%1» будет доступен в следующей версии программы.").arg(caption)));
}
} // namespace

TfrmArxiv::TfrmArxiv(QWidget *parent) : QWidget(parent, Qt::Window) { placeholder(this, QStringLiteral("Архив")); }
TfrmProtokol::TfrmProtokol(QWidget *parent) : QWidget(parent, Qt::Window) { placeholder(this, QStringLiteral("Протокол")); }
