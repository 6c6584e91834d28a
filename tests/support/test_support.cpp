// The helpers every folder's tests share: a tool that is missing, hangs or
// fails must fail the test that ran it, and a scoped variable comes back.
#include "support/archivefixture.h"
#include "support/runtool.h"
#include "support/scopedenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

TEST(RunTool, OutputErrorsExitCodeInputAndEnvironmentReachTheCaller)
{
    const ScopedEnv b("VOREN_TEST_B", QByteArray("inherited"));
    const ToolRun r = runTool(QStringLiteral("sh"),
                              {QStringLiteral("-c"), QStringLiteral("cat; echo \"$VOREN_TEST_A\" >&2; "
                                                                    "echo \"${VOREN_TEST_B-removed}\" >&2; exit 3")},
                              ToolOptions()
                                  .set(QStringLiteral("VOREN_TEST_A"), QStringLiteral("x=ü"))
                                  .unset(QStringLiteral("VOREN_TEST_B"))
                                  .input("typed\n"));
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.text(), QStringLiteral("typed\n"));
    EXPECT_EQ(r.err, QStringLiteral("x=ü\nremoved\n"));
}

// A hung tool used to read as its exit code 0: now the test fails, names it,
// and the process is gone.
TEST(RunTool, AHungToolFailsTheTestAndIsKilled)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    ToolRun r;
    EXPECT_NONFATAL_FAILURE(r = runTool(QStringLiteral("sh"),
                                        {QStringLiteral("-c"), QStringLiteral("echo $$ > \"$0\"; exec sleep 30"), pidFile},
                                        ToolOptions().timeout(500)),
                            "did not end within 500 ms and was killed");
    EXPECT_EQ(r.code, -1);
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pid = f.readAll().trimmed();
    ASSERT_FALSE(pid.isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)));
}

TEST(RunTool, AMissingToolFailsTheTestWithItsName)
{
    ToolRun r;
    EXPECT_NONFATAL_FAILURE(r = runTool(QStringLiteral("voren-no-such-tool"), {}), "voren-no-such-tool could not be started");
    EXPECT_EQ(r.code, -1);
}

// The archive tests' readers: without unzip or pdftotext, or on a file they
// cannot read, the text is empty, and a check that something is absent
// from it would pass without looking. The test fails instead.
TEST(ArchiveReaders, AMissingOrFailingReaderFailsTheTest)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("neither a workbook nor a PDF");
    f.close();
    EXPECT_NONFATAL_FAILURE(ArchiveFixture::sheetXml(junk), "unzip");
    EXPECT_NONFATAL_FAILURE(ArchiveFixture::pdfText(junk), "pdftotext");

    const ScopedEnv noTools("PATH", QFile::encodeName(dir.path()));
    EXPECT_NONFATAL_FAILURE(ArchiveFixture::sheetXml(junk), "unzip could not be started");
    EXPECT_NONFATAL_FAILURE(ArchiveFixture::pdfText(junk), "pdftotext could not be started");
}

TEST(ScopedEnv, SetsOrRemovesForTheScopeAndRestores)
{
    const char *name = "VOREN_TEST_SCOPED";
    qunsetenv(name);
    {
        const ScopedEnv set(name, QByteArray("1"));
        EXPECT_EQ(qgetenv(name), "1");
        {
            const ScopedEnv removed(name, std::nullopt);
            EXPECT_FALSE(qEnvironmentVariableIsSet(name));
        }
        EXPECT_EQ(qgetenv(name), "1");
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet(name));
    qputenv(name, "");
    {
        const ScopedEnv set(name, QByteArray("2"));
    }
    EXPECT_TRUE(qEnvironmentVariableIsSet(name)) << "an empty variable stays set";
    qunsetenv(name);
}
