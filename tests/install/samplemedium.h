#pragma once
// A small distribution medium in a temporary folder: documents in an upper
// case folder, a PDF viewer and a video player that are shell scripts
// recording their arguments (one a line) into "<program>.args", a Windows
// installer and a web-site shortcut.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace installtest {

// A name with a space, double quotes and Cyrillic letters.
inline const QString kOddName = QStringLiteral("Отчёт \"ГОСТ\" 2.pdf");
inline const QString kOddLine = QStringLiteral("Отчёт \"ГОСТ\" 2");

class SampleMedium {
public:
    SampleMedium()
    {
        EXPECT_TRUE(dir.isValid());
        root = dir.path();
        QDir r(root);
        r.mkpath("DOCUMENT/x.pdf"); // a folder named like a document
        r.mkpath("ad");
        r.mkpath("setup");
        for (const QString &f : {QStringLiteral("DOCUMENT/Manual.PDF"), QStringLiteral("DOCUMENT/Intro.mp4"),
                                 QStringLiteral("DOCUMENT/notes.txt"), "DOCUMENT/" + kOddName,
                                 QStringLiteral("ad/Promo.MP4"), QStringLiteral("setup/setup.exe")})
            write(f, "placeholder\n");
        write("DOCUMENT/Manual.PDF", "%PDF-1.4\n%%EOF\n");
        viewer = addRecorder("PDF/SumatraPDF");
        player = addRecorder("video/VLC/vlc");
        setShortcut("http://example.org/");
    }

    QString path(const QString &relative) const { return root + '/' + relative; }

    void write(const QString &relative, const QByteArray &content) const
    {
        QDir(root).mkpath(QFileInfo(relative).path());
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    void setShortcut(const QString &url) const
    {
        write("website.url", "[InternetShortcut]\r\nURL=" + url.toUtf8() + "\r\n");
    }

    // A program that writes its arguments, one a line, into "<program>.args".
    // (It names mv by its full path: tests run recorders with a PATH of their own.)
    QString addRecorder(const QString &relative) const
    {
        write(relative, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && /bin/mv \"$0.args.tmp\" \"$0.args\"\n");
        QFile::setPermissions(path(relative), QFile::permissions(path(relative)) | QFile::ExeOwner);
        return path(relative);
    }

    // The arguments a recorder got, waiting up to 20 s for the detached
    // program to run (the wait ends as soon as the file is there).
    static QStringList argumentsOf(const QString &program)
    {
        QFile f(program + ".args");
        QElapsedTimer t;
        t.start();
        while (!f.exists() && t.elapsed() < 20000)
            QThread::msleep(20);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<not started>")};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QTemporaryDir dir;
    QString root;
    QString viewer;
    QString player;
};

} // namespace installtest
