#include "app/crashreport.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <exception>

#if defined(__linux__)
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace crashreport {

namespace {
std::function<void(const QString &, const QString &)> g_presenter;
bool g_reporting = false; // UI thread only: no report about the report dialog itself

char g_signalPath[4096]; // prepared before any signal can arrive

void defaultPresenter(const QString &text, const QString &savedPath)
{
    // Test runs of the whole program read reports from stderr instead of a dialog.
    if (qgetenv("VOREN_MESSAGES") == "stderr") {
        std::fprintf(stderr, "Отчёт об ошибке (%s):\n%s\n", savedPath.toUtf8().constData(),
                     text.section(QLatin1Char('\n'), 0, 4).toUtf8().constData());
        return;
    }
    QDialog d;
    d.setWindowTitle(QStringLiteral("ВОРЕН: ошибка программы"));
    auto *lay = new QVBoxLayout(&d);
    lay->addWidget(new QLabel(savedPath.isEmpty()
                                  ? QStringLiteral("В программе произошла ошибка. Отчёт не удалось сохранить.")
                                  : QStringLiteral("В программе произошла ошибка. Отчёт сохранён в файл\n%1").arg(savedPath)));
    auto *edit = new QPlainTextEdit(text);
    edit->setReadOnly(true);
    edit->setMinimumSize(640, 360);
    lay->addWidget(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    lay->addWidget(buttons);
    d.exec();
}

void onFatalSignal(int signo)
{
#if defined(__linux__)
    const int fd = ::open(g_signalPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    const char *head = "Fatal signal ";
    (void)!::write(fd, head, std::strlen(head));
    char num[16];
    int n = 0;
    int v = signo;
    do {
        num[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 15);
    while (n)
        (void)!::write(fd, &num[--n], 1);
    (void)!::write(fd, "\nStack trace:\n", 14);
    void *frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
#else
    (void)signo;
#endif
}
} // namespace

QString buildReport(const QString &message)
{
    QString r;
    r += QStringLiteral("ВОРЕН-8: отчёт об ошибке\n");
    r += QStringLiteral("Время: %1\n\n").arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    r += QStringLiteral("Сообщение:\n%1\n\n").arg(message);
    r += QStringLiteral("Стек вызовов:\n%1\n").arg(platform::stackTrace());
    r += QStringLiteral("Оборудование:\n%1\n").arg(platform::hardwareSummary());
    r += QStringLiteral("Процессы:\n%1\n").arg(platform::processList());
    r += QStringLiteral("Загруженные модули:\n%1\n").arg(platform::loadedModules());
    return r;
}

QString save(const QString &text)
{
    const QString path = platform::programDir() +
                         QStringLiteral("bugreport-%1.txt")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(text.toUtf8());
    return path;
}

void report(const QString &message)
{
    if (g_reporting)
        return;
    g_reporting = true;
    const QString text = buildReport(message);
    const QString path = save(text);
    if (g_presenter)
        g_presenter(text, path);
    else
        defaultPresenter(text, path);
    g_reporting = false;
}

void setPresenter(std::function<void(const QString &, const QString &)> presenter)
{
    g_presenter = std::move(presenter);
}

void installSignalHandlers()
{
    const QByteArray p = (platform::programDir() + QStringLiteral("crash-signal.txt")).toLocal8Bit();
    std::strncpy(g_signalPath, p.constData(), sizeof g_signalPath - 1);
    platform::installFatalSignalHandlers(onFatalSignal);
}

void showPreviousCrash()
{
    const QString path = platform::programDir() + QStringLiteral("crash-signal.txt");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QString text = QStringLiteral("Предыдущий запуск программы завершился аварийно.\n\n") +
                         QString::fromLocal8Bit(f.readAll()) + QStringLiteral("\nОборудование:\n") +
                         platform::hardwareSummary() + QStringLiteral("\nЗагруженные модули:\n") +
                         platform::loadedModules();
    f.close();
    const QString saved = save(text);
    QFile::remove(path);
    if (g_presenter)
        g_presenter(text, saved);
    else
        defaultPresenter(text, saved);
}

} // namespace crashreport

VorenApplication::VorenApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool VorenApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        crashreport::report(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        crashreport::report(QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}
