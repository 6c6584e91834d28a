// voren-scales: balance traffic replayed through the weight dialog's own
// parsers and tick cycle, without a window.
//
//   voren-scales replay --model ID [--bottle TEXT] [--row R] [--hidden] [SCRIPT]
//   voren-scales capture [SCRIPT]
//
// replay prints after every tick line of the script: currw TAB labeldiff TAB
// stable|unstable TAB accept|wait. Its timer rests and wakes as the dialog's
// does (ScaleTicker), so the bytes taken by the last tick before "show" are
// parsed with the rest of their line, and dropped when the dialog is shown
// a whole interval (a "wait 10" or an empty line) later. capture runs the
// teaching mode and prints what it would write to its capture file, in hex.
#include "replayscript.h"

#include "link/fifostream.h"
#include "scales/balancemodels.h"
#include "scales/scaletick.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTextStream>
#include <cstdio>

namespace {

int usage(const QString &why)
{
    QTextStream err(stderr);
    if (!why.isEmpty())
        err << why << '\n';
    err << "Использование:\n"
           "  voren-scales replay --model ID [--bottle TEXT] [--row R] [--hidden] [SCRIPT]\n"
           "  voren-scales capture [SCRIPT]\n";
    return 2;
}

bool readScript(const QString &path, QByteArray *out, QString *error)
{
    QFile f;
    const bool ok = path.isEmpty() || path == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly)
                                                                  : (f.setFileName(path), f.open(QIODevice::ReadOnly));
    if (!ok) {
        *error = QStringLiteral("Не удалось открыть сценарий «%1»: %2").arg(path, f.errorString());
        return false;
    }
    *out = f.readAll();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage(QString());
    const QString command = args.takeFirst();
    if (command != QLatin1String("replay") && command != QLatin1String("capture"))
        return usage(QStringLiteral("Неизвестная команда «%1».").arg(command));
    const bool capture = command == QLatin1String("capture");

    int model = capture ? scales::kTeachingModeId : -1;
    int row = 3;
    bool hidden = false;
    QString bottle = QStringLiteral("0");
    QString scriptPath;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const auto value = [&](QString *out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        QString v;
        bool ok = true;
        if (a == QLatin1String("--model") && !capture) {
            ok = value(&v);
            model = ok ? v.toInt(&ok) : -1;
            if (!ok)
                return usage(QStringLiteral("После --model нужен номер модели весов."));
        } else if (a == QLatin1String("--row") && !capture) {
            ok = value(&v);
            row = ok ? v.toInt(&ok) : 0;
            if (!ok || row < 2 || row > 4)
                return usage(QStringLiteral("После --row нужна строка таблицы от 2 до 4."));
        } else if (a == QLatin1String("--bottle") && !capture) {
            if (!value(&bottle))
                return usage(QStringLiteral("После --bottle нужен текст веса бюксы."));
        } else if (a == QLatin1String("--hidden")) {
            hidden = true;
        } else if (a.startsWith(QLatin1String("--")) || !scriptPath.isEmpty()) {
            return usage(QStringLiteral("Лишний параметр «%1».").arg(a));
        } else {
            scriptPath = a;
        }
    }
    if (model < 0)
        return usage(QStringLiteral("Нужен параметр --model ID."));

    QByteArray text;
    QString error;
    std::vector<ScriptStep> steps;
    if (!readScript(scriptPath, &text, &error) || !parseReplayScript(text, &steps, &error)) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }

    // The dialog's clock: each script line is one 10 ms interval, ending in
    // its tick; "show" and "hide" come right after the tick before them.
    std::int64_t nowMs = 0;
    scales::ScaleTicker ticker([&nowMs] { return nowMs; });
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    ticker.setLocale(locale);
    QByteArray captured;
    ticker.setCaptureSink([&captured](const QByteArray &chunk) { captured += chunk; });
    const bool net = row == 3 || row == 4;
    ticker.setModel(model);
    if (!hidden)
        ticker.open(model, net, bottle);

    TFIFOStream fifo(1 << 20);
    // One tick of the dialog's timer, which rests as the dialog's does.
    const auto tick = [&] {
        ticker.tick([&fifo](std::uint8_t &b) {
            if (fifo.BufferReadSize() < 1)
                return false;
            fifo.Read(&b, 1);
            return true;
        });
        if (ticker.mayRest(fifo.BufferReadSize() >= 1))
            ticker.rest();
    };
    QTextStream out(stdout);
    for (const ScriptStep &s : steps) {
        if (s.kind == ScriptStep::Show) {
            if (!ticker.visible())
                ticker.open(model, net, bottle);
            if (ticker.wake()) // a resting timer wakes on showing
                tick();
            continue;
        }
        if (s.kind == ScriptStep::Hide) {
            ticker.close();
            continue;
        }
        nowMs += scales::ScaleTicker::kTickMs;
        if (fifo.WriteDropping(s.bytes.constData(), static_cast<std::int32_t>(s.bytes.size())) < s.bytes.size()) {
            QTextStream(stderr) << "Буфер весов переполнен: часть байтов сценария потеряна.\n";
        }
        if (ticker.resting() && fifo.BufferReadSize() >= 1)
            ticker.wake(); // the link's bytes wake a resting timer
        if (!ticker.resting())
            tick();
        if (capture)
            continue;
        const scales::ScaleView &v = ticker.view();
        out << v.currw << '\t' << (net ? v.labeldiff : QString()) << '\t'
            << (v.stable ? "stable" : "unstable") << '\t' << (ticker.acceptableWeight() ? "accept" : "wait")
            << '\n';
    }
    if (capture)
        out << captured.toHex(' ') << '\n';
    return 0;
}
