#pragma once
// Runs a program a test needs (ulma-db, voren-scales, unzip, pdftotext,
// sqlite3, ...) to its end and collects what it printed. A program that
// cannot be started, or that does not end in time, fails the calling test
// with its name (and is killed): a missing or hung tool never reads as an
// empty answer or as success.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

struct ToolRun {
    int code = -1;   // exit code; -1 when it did not start, crashed or was killed
    QByteArray out;  // standard output as written
    QString err;     // standard error as UTF-8 text
    bool ended = false; // it ran to its end (the test has failed already otherwise)
    QString text() const { return QString::fromUtf8(out); }
};

// How a tool is run, set up in a chain: ToolOptions().set("LC_ALL", "C").input(script).
struct ToolOptions {
    QStringList setVars;    // "NAME=value": variables of the program's environment
    QStringList unsetVars;  // variables taken out of it
    QByteArray stdinBytes;  // written to its standard input, which is then closed
    int timeoutMs = 60000;  // longer than any tool should need

    ToolOptions &set(const QString &name, const QString &value)
    {
        setVars << name + QLatin1Char('=') + value;
        return *this;
    }
    ToolOptions &unset(const QString &name)
    {
        unsetVars << name;
        return *this;
    }
    ToolOptions &input(const QByteArray &bytes)
    {
        stdinBytes = bytes;
        return *this;
    }
    ToolOptions &timeout(int ms)
    {
        timeoutMs = ms;
        return *this;
    }
};

inline ToolRun runTool(const QString &program, const QStringList &args, const ToolOptions &options = {})
{
    const std::string what = (QStringList{program} + args).join(QLatin1Char(' ')).toStdString();
    QProcess p;
    if (!options.setVars.isEmpty() || !options.unsetVars.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &v : options.unsetVars)
            env.remove(v);
        for (const QString &v : options.setVars)
            env.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
    ToolRun r;
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString() << " could not be started (" << p.errorString().toStdString()
                      << "); scripts/setup.sh installs the tools the tests use";
        return r;
    }
    if (!options.stdinBytes.isEmpty())
        p.write(options.stdinBytes);
    p.closeWriteChannel();
    if (!p.waitForFinished(options.timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << what << ": did not end within " << options.timeoutMs << " ms and was killed";
        return r;
    }
    r.ended = true;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}
