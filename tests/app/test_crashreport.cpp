// An exception escaping an event handler is reported and the program goes on.
#include "app/crashreport.h"

#include <QFile>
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
} // namespace

TEST(CrashReport, HandlerExceptionIsSavedShownAndTheLoopGoesOn)
{
    QString shown, savedPath;
    int shows = 0;
    crashreport::setPresenter([&](const QString &report, const QString &path) {
        shown = report;
        savedPath = path;
        ++shows;
    });
    Thrower t;
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    EXPECT_EQ(t.seen, 2);
    EXPECT_EQ(shows, 2);
    EXPECT_TRUE(shown.contains("ошибка в обработчике"));
    EXPECT_TRUE(shown.contains("Стек вызовов"));
    EXPECT_TRUE(shown.contains("Загруженные модули"));
    ASSERT_FALSE(savedPath.isEmpty());
    QFile f(savedPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains("ошибка в обработчике"));
    f.close();
    QFile::remove(savedPath);
    crashreport::setPresenter({});
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VorenApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
