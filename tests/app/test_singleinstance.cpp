// The machine-wide single-instance guard.
#include "platform/platform.h"
#include "support/scopedenv.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

// Not /tmp, where any user could make the file first, hold it or plant a
// link: the data folder, shared by the operators alone.
TEST(SingleInstance, TheLockLiesInTheDataFolderNotInAFolderOpenToEveryone)
{
    QTemporaryDir tmp, data;
    const ScopedEnv unsetOverride("VOREN_LOCK_DIR", QByteArray());
    const ScopedEnv ownTmp("TMPDIR", QFile::encodeName(tmp.path()));
    const ScopedEnv dataDir("VOREN_DATA_DIR", QFile::encodeName(data.path()));
    EXPECT_EQ(platform::SingleInstance::lockPath(QStringLiteral("VORENMutex")), data.path() + QStringLiteral("/VORENMutex.lock"));
    const ScopedEnv override("VOREN_LOCK_DIR", QFile::encodeName(tmp.path()));
    EXPECT_EQ(platform::SingleInstance::lockPath(QStringLiteral("VORENMutex")), tmp.path() + QStringLiteral("/VORENMutex.lock"));
}

TEST(SingleInstance, OneHolderAtATimeAndALeftFileIsNoLock)
{
    QTemporaryDir dir;
    const ScopedEnv override("VOREN_LOCK_DIR", QFile::encodeName(dir.path()));
    const QString path = dir.path() + QStringLiteral("/Guard.lock");
    {
        // A file left behind by an owner that died holds no lock.
        QFile left(path);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("12345");
    }
    auto first = std::make_unique<platform::SingleInstance>(QStringLiteral("Guard"));
    EXPECT_TRUE(first->acquired());
    {
        platform::SingleInstance second(QStringLiteral("Guard"));
        EXPECT_FALSE(second.acquired());
    }
    first.reset();
    platform::SingleInstance third(QStringLiteral("Guard"));
    EXPECT_TRUE(third.acquired());
}

#if defined(Q_OS_UNIX)
// The operators' group may open a new lock file; nobody else may even read
// it (a read-only open is enough for flock).
TEST(SingleInstance, ANewLockFileIsTheGroupsAndClosedToOthers)
{
    QTemporaryDir dir;
    const ScopedEnv override("VOREN_LOCK_DIR", QFile::encodeName(dir.path()));
    const mode_t old = ::umask(022);
    platform::SingleInstance guard(QStringLiteral("Shared"));
    ::umask(old);
    ASSERT_TRUE(guard.acquired());
    const QFileDevice::Permissions p = QFileInfo(dir.path() + QStringLiteral("/Shared.lock")).permissions();
    EXPECT_TRUE(p & QFileDevice::WriteGroup);
    EXPECT_FALSE(p & QFileDevice::ReadOther);
    EXPECT_FALSE(p & QFileDevice::WriteOther);
}

// A link or a FIFO planted as the lock: refused, never followed, and the
// message says what is wrong instead of "already running".
TEST(SingleInstance, ASpoiledLockFileIsNamedAsSuchNotAsARunningInstance)
{
    QTemporaryDir dir;
    const ScopedEnv override("VOREN_LOCK_DIR", QFile::encodeName(dir.path()));
    const QString path = dir.path() + QStringLiteral("/Guard.lock");
    const QString target = dir.path() + QStringLiteral("/target");
    for (const char *kind : {"dangling link", "link to a file", "fifo"}) {
        QFile::remove(path);
        if (QByteArray(kind) == "fifo") {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
        } else {
            if (QByteArray(kind) == "link to a file") {
                QFile t(target);
                ASSERT_TRUE(t.open(QIODevice::WriteOnly));
            }
            ASSERT_TRUE(QFile::link(target, path));
        }
        platform::SingleInstance guard(QStringLiteral("Guard"));
        EXPECT_FALSE(guard.acquired()) << kind;
        EXPECT_FALSE(guard.heldElsewhere()) << kind;
        EXPECT_TRUE(guard.refusal().contains(QStringLiteral("подменён"))) << kind << guard.refusal().toStdString();
        EXPECT_FALSE(guard.refusal().contains(QStringLiteral("уже запущено"))) << kind;
    }
    EXPECT_EQ(QFileInfo(target).size(), 0);
}

#endif
