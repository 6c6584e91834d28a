/*
 * Runs the archive's start-up quick check and one copy per calendar day on a worker thread.
 * start() and a one-minute timer calling tick() drive it from the UI thread. Both compare the
 * clock's date with lastDay_ under m_ and call run(), which launches the worker. The worker posts
 * finishJob back to this object's thread, which joins it, clears busy_, delivers any notice and
 * emits jobDone. busy_ keeps a second job from starting while one runs.
 */
#include "app/archivecare.h"

#include "app/oplog.h"
#include "db/backup.h"
#include "db/database.h"
#include "db/sqlitefiles.h"

#include <QMetaObject>

ArchiveCare::ArchiveCare(QString dbPath, Notice notice, Clock clock, QObject *parent)
    : QObject(parent), dbPath_(std::move(dbPath)), notice_(std::move(notice)), clock_(std::move(clock))
{
    // An empty clock falls back to wall time, so clock_() can be called below without a check.
    if (!clock_)
        clock_ = [] { return QDateTime::currentDateTime(); };
    timer_.setInterval(60 * 1000);
    connect(&timer_, &QTimer::timeout, this, &ArchiveCare::tick);
}

ArchiveCare::~ArchiveCare()
{
    timer_.stop();
    if (worker_.joinable())
        worker_.join();
}

QDate ArchiveCare::lastDay() const
{
    std::lock_guard l(m_);
    return lastDay_;
}

void ArchiveCare::start()
{
    timer_.start();
    // A start during a running job only arms the timer; lastDay_ keeps the old day, so a later
    // tick starts the copy.
    if (busy_.load())
        return;
    const QDate today = clock_().date();
    {
        std::lock_guard l(m_);
        lastDay_ = today;
    }
    run(true, today);
}

void ArchiveCare::tick()
{
    if (busy_.load())
        return;
    const QDate today = clock_().date();
    {
        std::lock_guard l(m_);
        // The same date as the last attempt does nothing; ticks at 23:59 and 00:00 give different
        // dates, and the second starts a copy.
        if (today == lastDay_)
            return;
        lastDay_ = today;
    }
    run(false, today);
}

void ArchiveCare::run(bool check, const QDate &day)
{
    if (worker_.joinable())
        worker_.join(); // the last job has ended (busy_ was false)
    busy_ = true;
    // The lambda captures this; the destructor's join keeps the object alive until the worker has
    // returned.
    worker_ = std::thread([this, check, day] {
        QString notice;
        if (check) {
            try {
                const QStringList problems = db::quickCheckFile(dbPath_);
                if (!problems.isEmpty())
                    db::markDamaged(problems.join(QLatin1Char('\n')));
            } catch (const db::DbError &e) {
                notice = QStringLiteral("Не удалось проверить файл архива: ") + QString::fromStdString(e.what());
            }
        }
        const backup::Settings s = backup::read(dbPath_);
        backup::setConfiguredFolder(s.folder);
        // A damaged file is not copied: the copies must stay sound.
        if (!db::isDamaged()) {
            const backup::Outcome o = backup::makeDailyCopy(dbPath_, s, day);
            if (o.made)
                ++copiesMade_;
            // With made false and alreadyDone true, today's copy already exists, so no notice is
            // raised.
            if (!o.made && !o.alreadyDone)
                notice = QStringLiteral("Не удалось сделать резервную копию архива в папке %1: %2\n"
                                        "Измерения продолжаются; копия будет сделана при следующем запуске "
                                        "программы или на следующий день.")
                             .arg(s.folder, o.error);
        }
        db::closeThreadConnection();
        // The worker is queued back to the object's thread because a thread cannot join itself;
        // finishJob does that join there.
        QMetaObject::invokeMethod(this, [this, notice] { finishJob(notice); }, Qt::QueuedConnection);
    });
}

void ArchiveCare::finishJob(const QString &notice)
{
    // The lambda has posted this call as its last step, so the join returns promptly and frees
    // worker_ for the next run.
    if (worker_.joinable())
        worker_.join();
    busy_ = false;
    if (!notice.isEmpty()) {
        oplog::log(QStringLiteral(" ") + notice);
        if (notice_)
            notice_(notice);
    }
    emit jobDone();
}
