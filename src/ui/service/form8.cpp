/*
 * Builds the read-only log dialog for the heat-up times. It owns a HeatUpTracker built with the
 * clock passed in. Lines come from outside through appendLines. The "Обнулить" button empties the
 * log and resets the tracker in the same step.
 */
#include "ui/service/form8.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The clock is moved into the tracker unchanged, so the default empty clock reaches it as given.
TForm8::TForm8(QWidget *parent, HeatUpTracker::MonotonicMs clock) : QDialog(parent), heat(std::move(clock))
{
    setWindowTitle(QStringLiteral("Время выхода на 130 градусов"));
    resize(432, 211);
    auto *root = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    root->addWidget(Memo1, 1);
    auto *buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Обнулить"), this);
    Button2 = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addWidget(Button1);
    buttons->addStretch();
    buttons->addWidget(Button2);
    root->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TForm8::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm8::Button2Click);
}

void TForm8::appendLines(const QStringList &lines)
{
    for (const QString &l : lines)
        Memo1->appendPlainText(l);
}

void TForm8::Button1Click()
{
    Memo1->clear();
    // Resetting right after clearing keeps the log and the tracker's state in step.
    heat.reset();
}

void TForm8::Button2Click() { reject(); }
