/*
 * Drives one balance parser per timer tick. Each tick collects bytes up to a newline, runs
 * parseLine for the chosen model, passes any teaching capture on, and caps the buffer. open and
 * close switch the parsers' visibility. acceptableWeight gives the reading on screen that may be
 * taken. wake reports whether a tick was missed while resting.
 */
#include "scales/scaletick.h"

#include "scales/balancemodels.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QTime>
#include <chrono>

namespace scales {

ScaleTicker::ScaleTicker(std::function<std::int64_t()> clockMs) : clock_(std::move(clockMs))
{
    // Steady milliseconds, so time differences are unaffected by changes to the wall clock.
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    state_.view.currw = QString::fromUtf8(kWaitText);
    state_.view.labeldiff = QString::fromUtf8(kWaitText);
    // Starts the OHAUS 5202 error delay from construction rather than from zero.
    state_.ohaus.lastReadingMs = clock_();
    lastTickMs_ = state_.ohaus.lastReadingMs;
    env_.visible = false;
    env_.locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
}

void ScaleTicker::open(int model, bool labeldiffVisible, const QString &bottleText)
{
    model_ = model;
    visible_ = true;
    env_.visible = true;
    env_.labeldiffVisible = labeldiffVisible;
    env_.bottleText = bottleText;
    state_.view.currw = QString::fromUtf8(kWaitText);
    state_.view.labeldiff = QString::fromUtf8(kWaitText);
    state_.view.teachingText = false;
    state_.shownWeight.reset();
    heardMs_ = clock_();
}

void ScaleTicker::close()
{
    visible_ = false;
    env_.visible = false;
    env_.locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    state_.shownWeight.reset();
}

void ScaleTicker::tick(const ByteSource &next)
{
    // While closed, each tick starts from an empty buffer, so only this tick's bytes reach the
    // OHAUS 5202 filter, which still runs.
    if (!visible_)
        state_.B.clear();
    std::uint8_t b = 0;
    bool heard = false;
    // At most one line per tick: bytes after '\n' stay in the source for the next tick.
    while (next(b)) {
        heard = true;
        state_.B.append(static_cast<char>(b));
        if (debugScales_ && model_ != kTeachingModeId)
            logByte();
        if (b == '\n')
            break;
    }
    env_.nowMs = clock_();
    lastTickMs_ = env_.nowMs;
    if (heard)
        heardMs_ = env_.nowMs;
    resting_ = false;
    const bool ended = parseLine(model_, state_, env_);
    // In teaching mode the parser moves the tick's bytes here; they are appended to log.log and
    // handed to the sink, then cleared so each byte goes out once.
    if (!state_.teachingCapture.isEmpty()) {
        if (!logFolder_.isEmpty())
            StrToFile(logPath("log.log"), state_.teachingCapture);
        if (captureSink_)
            captureSink_(state_.teachingCapture);
        state_.teachingCapture.clear();
    }
    // A balance that never sends the line end a parser waits for cannot grow the buffer past
    // kBufferCap.
    if (!ended && state_.B.size() > kBufferCap)
        state_.B.clear();
}

bool ScaleTicker::wake()
{
    if (!resting_)
        return false;
    resting_ = false;
    // A gap of kTickMs or more since the last tick counts as skipped; the half-read line is
    // dropped so it cannot be joined to later bytes.
    const bool skipped = clock_() - lastTickMs_ >= kTickMs;
    if (skipped)
        state_.B.clear();
    return skipped;
}

std::optional<double> ScaleTicker::acceptableWeight() const
{
    if (!visible_ || model_ == kTeachingModeId || !state_.shownWeight)
        return std::nullopt;
    // With the default errorDelayMs of 5000, a reading shown at 1000 ms is refused at 6001 ms.
    if (model_ == kOhaus5202Id && clock_() - state_.shownAtMs > state_.ohaus.errorDelayMs)
        return std::nullopt;
    return state_.shownWeight;
}

void ScaleTicker::logByte()
{
    const QByteArray &B = state_.B;
    if (B.isEmpty() || logFolder_.isEmpty() || B == lastLogged_)
        return;
    lastLogged_ = B;
    const QByteArray last = B.right(1);
    // The first byte of a line starts a new log line with a time stamp; linelog.log gets only the
    // bare bytes.
    if (B.size() == 1)
        StrToFile(logPath("log.log"),
                  "\r\n" + QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1() + ": " + last);
    else
        StrToFile(logPath("log.log"), last);
    StrToFile(logPath("linelog.log"), last);
}

QString ScaleTicker::logPath(const char *name) const
{
    return QDir(logFolder_).filePath(QString::fromLatin1(name));
}

bool ScaleTicker::StrToFile(const QString &fileName, const QByteArray &bytes)
{
    // A log of the shared data folder: group-writable, never through a link.
    QFile f;
    // Appends without following a link, creating the file with mode 0660; on failure nothing is
    // written.
    if (!platform::openAppendNoFollow(f, fileName, 0660))
        return false;
    const bool ok = f.write(bytes) == bytes.size();
    f.close();
    return ok;
}

} // namespace scales
