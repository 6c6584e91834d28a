#pragma once
// The weight dialog's 10 ms cycle without the window: takes balance bytes
// one at a time (at most one line per tick), writes the byte logs, runs the
// model's parser and keeps the line buffer bounded. The dialog and the replay
// tool both drive this class, so they show the same thing for the same bytes.
#include "scales/balanceparsers.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace scales {

class ScaleTicker {
public:
    // Gives the next received byte; false when none is waiting.
    using ByteSource = std::function<bool(std::uint8_t &)>;

    static constexpr int kTickMs = 10;
    static constexpr qsizetype kBufferCap = 1500;

    // clockMs: a monotonic clock in milliseconds (tests and the replay tool
    // pass their own); null uses the steady clock.
    explicit ScaleTicker(std::function<std::int64_t()> clockMs = nullptr);

    // Showing the dialog: the model is taken as it is now; the screen starts
    // at "Ожидайте" and nothing can be accepted until a reading arrives.
    void open(int model, bool labeldiffVisible, const QString &bottleText);
    void close();
    bool visible() const { return visible_; }
    int model() const { return model_; }
    void setModel(int model) { model_ = model; }

    // One timer tick.
    void tick(const ByteSource &next);

    // True when a tick that finds no bytes can still change what is shown:
    // only while the dialog is open (its parsers run on the line kept from
    // earlier ticks and its accept state follows the clock). Hidden, a tick
    // without bytes only empties the line buffer: rest() does that once, and
    // further ticks would change nothing until bytes come.
    bool wantsIdleTicks() const { return visible_; }
    // What a hidden tick that finds no bytes does: the line buffer is emptied,
    // so a line taken while hidden is not parsed again once the dialog opens.
    void rest()
    {
        if (!visible_)
            state_.B.clear();
    }

    // The weight "Принять" writes, exactly as shown; empty while nothing may
    // be accepted (no good reading during this opening, an error or a stale
    // OHAUS 5202 reading on screen, teaching mode).
    std::optional<double> acceptableWeight() const;

    const ScaleView &view() const { return state_.view; }
    const ParserState &state() const { return state_; }
    double curWeight() const { return state_.curWeight; }
    bool labeldiffVisible() const { return env_.labeldiffVisible; }
    std::int64_t nowMs() const { return clock_(); }

    // Logs: with a folder set, "log.log"/"linelog.log" per byte when
    // debugScales is on, and the teaching capture into "log.log" always.
    // A file that cannot be written is skipped; the cycle goes on.
    void setLogFolder(const QString &folder) { logFolder_ = folder; }
    void setDebugScales(bool on) { debugScales_ = on; }
    void setLocale(const QLocale &locale) { env_.locale = locale; }
    // Also hands every teaching-mode chunk to this function (replay tool).
    void setCaptureSink(std::function<void(const QByteArray &)> sink) { captureSink_ = std::move(sink); }

    // Appends bytes to a file (opened, appended, closed); false on failure.
    static bool StrToFile(const QString &fileName, const QByteArray &bytes);

private:
    void logByte();
    QString logPath(const char *name) const;

    std::function<std::int64_t()> clock_;
    ParserState state_;
    ParseEnv env_;
    int model_ = 0;
    bool visible_ = false;
    bool debugScales_ = false;
    QString logFolder_;
    QByteArray lastLogged_;
    std::function<void(const QByteArray &)> captureSink_;
};

} // namespace scales
