#pragma once
// "Время выхода на 130 градусов": the log of how long each chamber took from
// the start of heating to 130 degrees. The heat-up state lives here with the
// log, since "Обнулить" clears both.
#include "ui/service/heatup.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TForm8 : public QDialog {
    Q_OBJECT
public:
    explicit TForm8(QWidget *parent = nullptr, HeatUpTracker::MonotonicMs clock = {});

    void appendLines(const QStringList &lines);
    void Button1Click(); // "Обнулить": the log and the heat-up state
    void Button2Click(); // close

    HeatUpTracker heat;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
};
