#pragma once
// A weight-dialog cycle on a byte queue and a clock the test advances: each
// tick takes its bytes from the queue and moves the clock by 10 ms.
#include "scales/scaletick.h"

#include <QByteArray>
#include <QLocale>

struct ScaleRig {
    std::int64_t now = 100000;
    scales::ScaleTicker t{[this] { return now; }};
    QByteArray pending;

    explicit ScaleRig(int model, bool labeldiff = true, const QString &bottle = QStringLiteral("10.0000"),
                      const QLocale &locale = QLocale::c())
    {
        QLocale l = locale;
        l.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        t.setLocale(l);
        t.open(model, labeldiff, bottle);
    }
    void tick(const QByteArray &bytes = {})
    {
        pending += bytes;
        t.tick([this](std::uint8_t &b) {
            if (pending.isEmpty())
                return false;
            b = static_cast<std::uint8_t>(pending.at(0));
            pending.remove(0, 1);
            return true;
        });
        now += scales::ScaleTicker::kTickMs;
    }
    void waitMs(int ms)
    {
        for (int i = 0; i < ms / scales::ScaleTicker::kTickMs; ++i)
            tick();
    }
    QString currw() const { return t.view().currw; }
    QString labeldiff() const { return t.view().labeldiff; }
};
