// The machine-wide single-instance guard.
#include "platform/platform.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Sets an environment variable for the length of a scope.
class EnvVar {
public:
    EnvVar(const char *name, const QByteArray &value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~EnvVar()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    QByteArray old_;
    bool had_;
};
} // namespace

TEST(SingleInstance, TheLockFolderIsMachineWideNotTheUsersTemporaryFolder)
{
    QTemporaryDir tmp;
    const EnvVar unsetOverride("VOREN_LOCK_DIR", QByteArray());
    const EnvVar ownTmp("TMPDIR", QFile::encodeName(tmp.path()));
#if defined(Q_OS_UNIX)
    EXPECT_EQ(platform::SingleInstance::lockPath(QStringLiteral("VORENMutex")), QStringLiteral("/tmp/VORENMutex.lock"));
#endif
    const EnvVar override("VOREN_LOCK_DIR", QFile::encodeName(tmp.path()));
    EXPECT_EQ(platform::SingleInstance::lockPath(QStringLiteral("VORENMutex")), tmp.path() + QStringLiteral("/VORENMutex.lock"));
}

TEST(SingleInstance, OneHolderAtATimeAndALeftFileIsNoLock)
{
    QTemporaryDir dir;
    const EnvVar override("VOREN_LOCK_DIR", QFile::encodeName(dir.path()));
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
TEST(SingleInstance, ANewLockFileIsOpenToEveryUser)
{
    QTemporaryDir dir;
    const EnvVar override("VOREN_LOCK_DIR", QFile::encodeName(dir.path()));
    platform::SingleInstance guard(QStringLiteral("Shared"));
    ASSERT_TRUE(guard.acquired());
    const QFileDevice::Permissions p = QFileInfo(dir.path() + QStringLiteral("/Shared.lock")).permissions();
    EXPECT_TRUE(p & QFileDevice::WriteOther);
    EXPECT_TRUE(p & QFileDevice::ReadOther);
}
#endif
