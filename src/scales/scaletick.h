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

    // Resting and waking of the 10 ms cadence, one rule for the dialog's
    // timer and the replay tool. Hidden, a tick that finds no bytes only
    // empties the line buffer, and the ones after it change nothing until
    // bytes come: so after a hidden tick that leaves no bytes waiting the
    // cadence may rest (stop ticking) until bytes arrive or the dialog is
    // shown. Shown, it never rests: the parsers run on the line kept from
    // earlier ticks and the accept state follows the clock.
    bool mayRest(bool bytesWaiting) const { return !visible_ && !bytesWaiting; }
    void rest() { resting_ = true; }
    bool resting() const { return resting_; }
    // Ends a rest, at the clock's now. The ticks skipped while resting would
    // each have run hidden on an empty FIFO and emptied the line buffer, so
    // the buffer is emptied when an interval or more has passed since the
    // last tick; sooner, no tick was skipped and the buffer is kept, as a
    // running cadence keeps it for its next tick (bytes taken by the last
    // hidden tick are parsed once the dialog is shown, together with the
    // rest of their line). True when a tick is due at once: an interval or
    // more since the last one. Nothing happens, and false, when not resting.
    bool wake();
    // Clock time of the last tick.
    std::int64_t lastTickMs() const { return lastTickMs_; }

    // No byte has come from the balance for kSilentMs while the dialog is
    // shown (from its opening, or from the last byte): the balance is silent,
    // off, unplugged, or another model or port is set.
    static constexpr std::int64_t kSilentMs = 5000;
    bool silent() const { return visible_ && clock_() - heardMs_ >= kSilentMs; }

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
    bool resting_ = false;
    std::int64_t lastTickMs_ = 0;
    std::int64_t heardMs_ = 0; // clock time of the opening or of the last byte since
    bool debugScales_ = false;
    QString logFolder_;
    QByteArray lastLogged_;
    std::function<void(const QByteArray &)> captureSink_;
};

} // namespace scales
