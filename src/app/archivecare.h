#pragma once
// The archive file's care while the program runs, off the window's thread:
// SQLite's quick check of ulma.db at the start, and one copy a day into the
// backup folder ("Резервные копии": at the first start of a day, or when the
// clock passes midnight while the program runs), the oldest copies pruned.
// A damaged file or a failed copy reaches the operator as a notice that
// never blocks the window; measuring goes on either way.
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class ArchiveCare : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using Notice = std::function<void(const QString &)>;

    // notice runs on the window's thread. The clock decides the day (tests
    // inject one); the current time when empty.
    ArchiveCare(QString dbPath, Notice notice, Clock clock = {}, QObject *parent = nullptr);
    // Waits for a check or copy in progress (a copy is never cut short).
    ~ArchiveCare() override;
    ArchiveCare(const ArchiveCare &) = delete;
    ArchiveCare &operator=(const ArchiveCare &) = delete;

    // The check, then the day's copy; from then on the clock is looked at
    // every minute for a new day.
    void start();
    // Looks at the clock now: a new day since the last copy starts one.
    void tick();
    // True while a check or a copy runs.
    bool busy() const { return busy_.load(); }

    // The day of the last copy attempt and its outcome (tests, the log).
    QDate lastDay() const;
    int copiesMade() const { return copiesMade_.load(); }

signals:
    // A check or a copy has ended (its notice, if any, already given).
    void jobDone();

private:
    void run(bool check, const QDate &day);
    void finishJob(const QString &notice);

    const QString dbPath_;
    Notice notice_;
    Clock clock_;
    QTimer timer_;
    std::thread worker_;            // UI thread only: started and joined there
    std::atomic<bool> busy_{false};
    std::atomic<int> copiesMade_{0};
    mutable std::mutex m_;          // protects lastDay_
    QDate lastDay_;
};
