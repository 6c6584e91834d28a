// An exception escaping an event handler is reported and the program goes on;
// a fatal crash of an earlier run is shown once at the next start. Reports go
// into a temporary folder only.
#include "app/crashfolder.h"
#include "app/crashreport.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
class Thrower : public QObject {
public:
    int seen = 0;
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User) {
            ++seen;
            throw std::runtime_error("ошибка в обработчике");
        }
        return QObject::event(e);
    }
};

// Reports into a folder of the test's own, shown into a list.
struct ReportSink : ::testing::Test {
    QTemporaryDir tmp;
    QStringList shown, savedPaths;
    void SetUp() override
    {
        crashreport::setReportFolders(tmp.path(), tmp.path());
        crashreport::setPresenter([this](const QString &report, const QString &path) {
            shown << report;
            savedPaths << path;
        });
    }
    void TearDown() override
    {
        crashreport::setPresenter({});
        crashreport::setReportFolders({}, {});
    }
};
} // namespace

TEST_F(ReportSink, HandlerExceptionIsSavedShownAndTheLoopGoesOn)
{
    Thrower t;
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    EXPECT_EQ(t.seen, 2);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].contains("ошибка в обработчике"));
    EXPECT_TRUE(shown[1].contains("Стек вызовов"));
    EXPECT_TRUE(shown[1].contains("Загруженные модули"));
    EXPECT_NE(savedPaths[0], savedPaths[1]) << "one file per report";
    for (const QString &path : savedPaths) {
        EXPECT_TRUE(path.startsWith(tmp.path() + QLatin1Char('/'))) << path.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains("ошибка в обработчике"));
    }
}

// A report a fatal signal left (as the handler writes it) is shown once,
// readable, and saved where the message says.
TEST_F(ReportSink, AnEarlierCrashIsShownOnce)
{
    QFile raw(tmp.path() + QStringLiteral("/crash-signal.txt"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("VOREN8 fatal signal report\nProgram: VOREN8 B 1.80 VR\nProgram file: /nonexistent/VOREN8\n"
              "Build ID: 0123abcd\nLoad bias: 0x0\nTime: 1800000000\nSignal: 11 SIGSEGV\nFault address: 0x10\n"
              "PC: 0x401000\nThread: 77 link worker\nFrames:\n0x401000 exe+0x401000\n0x7f0000001000\n"
              "Symbols:\n/nonexistent/VOREN8(_ZN10Tcomengine8potokRunEv+0x10)[0x401000]\n"
              "/lib/libc.so.6(+0x1000)[0x7f0000001000]\nEnd\n");
    raw.close();

    crashreport::showPreviousCrash();
    ASSERT_EQ(shown.size(), 1);
    const QString &text = shown[0];
    EXPECT_TRUE(text.startsWith(QStringLiteral("Предыдущий запуск программы завершился аварийно.\n"
                                               "Отчёт сохранён в файл ") + savedPaths[0]));
    EXPECT_TRUE(text.contains(QStringLiteral("#0  Tcomengine::potokRun()+0x10 [VOREN8]")));
    EXPECT_TRUE(text.contains(QStringLiteral("#1  ?? [libc.so.6+0x1000]")));
    EXPECT_TRUE(text.contains(QStringLiteral("Поток: 77 link worker")));
    EXPECT_TRUE(text.contains(QStringLiteral("Файл программы заменён другой сборкой")));
    EXPECT_TRUE(text.contains(QStringLiteral("Frames:\n0x401000 exe+0x401000"))) << "raw addresses kept";
    EXPECT_TRUE(QFile::exists(savedPaths[0]));

    crashreport::showPreviousCrash();
    EXPECT_EQ(shown.size(), 1) << "shown once";
}

// A raw report kept under another name replaces whatever another user put
// under that name: a link planted there goes, its target is never made.
TEST(ReportFiles, KeepingARawReportNeverWritesThroughALink)
{
    QTemporaryDir folder, elsewhere;
    const QString from = folder.path() + QStringLiteral("/crash-signal.txt");
    const QString to = folder.path() + QStringLiteral("/crash-signal.shown.txt");
    const QString target = elsewhere.path() + QStringLiteral("/not-yet-there");
    QFile raw(from);
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("report");
    raw.close();
    ASSERT_TRUE(QFile::link(target, to));
    EXPECT_TRUE(platform::renameReplacing(from, to));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFileInfo(to).isSymLink());
    QFile kept(to);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("report"));
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VorenApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
