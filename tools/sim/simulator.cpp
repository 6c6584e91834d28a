/*
 * Drives the simulator from the event loop: a 50 ms tick advances the device model by the measured
 * elapsed time times the speed factor, a balance timer sends one balance line per interval, and
 * the pty's read notifier feeds the PC's bytes into the model. Every outgoing frame goes through
 * queueParts, which schedules its parts behind whatever already waits, and flushOut, which writes
 * the parts that are due and keeps a 2 ms timer running while any remain. Line commands from stdin
 * or the control socket go to execute, which changes model or line settings and returns one
 * answer. dropPort closes the pty and discards pending output, and openPort reopens it later.
 */
#include "simulator.h"

#include <chrono>

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace {

// onTick scales the measured gap rather than this constant, so a tick that comes late loses no
// device time.
constexpr int kTickMs = 50;
// Gap between the two pieces of a frame in split mode.
constexpr int kSplitGapMs = 15;
// Text of the balance frame that straddles the acknowledgement in ackline mode.
const QByteArray kAfterAckLine = QByteArrayLiteral("AFTER-ACK\r\n");

// Nanoseconds on the steady clock, the time base of the received, balance-written and
// timer-written lines, so another process reading the system's monotonic clock can compare them.
qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Flushes after each line so a reader waiting on the pipe sees every answer or stamp at once.
void say(const QString &text)
{
    const QByteArray b = text.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stdout);
    std::fflush(stdout);
}

// Accepts on/1 and off/0 only; anything else leaves *value untouched and returns false, which
// callers turn into the error answer.
bool onOff(const QString &s, bool *value)
{
    if (s == QLatin1String("on") || s == QLatin1String("1")) {
        *value = true;
        return true;
    }
    if (s == QLatin1String("off") || s == QLatin1String("0")) {
        *value = false;
        return true;
    }
    return false;
}

} // namespace

Simulator::Simulator(QString linkPath, QObject *parent) : QObject(parent), linkPath_(std::move(linkPath))
{
    connect(&tick_, &QTimer::timeout, this, &Simulator::onTick);
    connect(&balanceTimer_, &QTimer::timeout, this, &Simulator::onBalance);
    connect(&outTimer_, &QTimer::timeout, this, &Simulator::flushOut);
    // Polling period for due output; flushOut starts the timer while parts wait and stops it when
    // none remain.
    outTimer_.setInterval(2);
    // Queue due times and tick gaps are measured on this clock, from construction on.
    clock_.start();
    // The moment is the one the frame was read whole: the simulator reads
    // the port as bytes come, so it is the moment the frame's last byte
    // arrived, within the event loop's latency.
    model_.onCommand = [this](const QByteArray &pairs) {
        if (trace_)
            say(QStringLiteral("received %1 %2").arg(monotonicNs()).arg(QString::fromLatin1(pairs)));
    };
}

Simulator::~Simulator()
{
    // Only the control socket leaves a file to remove; the pty closes itself in its own
    // destructor.
    if (server_) {
        server_->close();
        QFile::remove(socketPath_);
    }
}

bool Simulator::start(QString *error)
{
    // Fails only when the pty cannot be opened; then nothing else is started.
    if (!pty_.open(linkPath_, error))
        return false;
    // Deleting a null notifier does nothing, so a first call is fine and a repeated one drops the
    // old notifier.
    delete notifier_;
    notifier_ = new QSocketNotifier(pty_.masterFd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Simulator::onReadable);
    tick_.start(kTickMs);
    balanceTimer_.start(250);
    // Without this reset the first tick would also advance the device by the time between
    // construction and start.
    lastTickMs_ = clock_.elapsed();
    return true;
}

bool Simulator::listenControl(const QString &socketPath, QString *error)
{
    socketPath_ = socketPath;
    // A socket file left from an earlier run would make listen fail, so it is removed first.
    QLocalServer::removeServer(socketPath);
    server_ = new QLocalServer(this);
    if (!server_->listen(socketPath)) {
        if (error)
            *error = server_->errorString();
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // Each client frees itself on disconnect; every full line it sends gets exactly one answer
        // line, an empty one for a blank line.
        while (QLocalSocket *s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                while (s->canReadLine()) {
                    const QString line = QString::fromUtf8(s->readLine()).trimmed();
                    s->write(execute(line).toUtf8() + '\n');
                    s->flush();
                }
            });
        }
    });
    return true;
}

void Simulator::readStdin()
{
    stdin_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(stdin_, &QSocketNotifier::activated, this, [this] {
        char buf[512];
        // Holds an unfinished line until its newline arrives; only the bytes after the last
        // newline stay in it.
        static QByteArray pending;
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            stdin_->setEnabled(false); // end of input: keep playing for the socket
            return;
        }
        pending.append(buf, n);
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            const QString answer = execute(line);
            // Blank lines give an empty answer and print nothing.
            if (!answer.isEmpty())
                say(answer);
        }
    });
}

void Simulator::onReadable()
{
    char buf[4096];
    // At most 4096 bytes per activation; whatever still waits triggers the notifier again.
    const long n = pty_.read(buf, sizeof buf);
    if (n <= 0)
        return;
    for (const DeviceReply &r : model_.receive(QByteArray(buf, static_cast<int>(n)))) {
        // A negative ackLineMs_ means ackline is off and the acknowledgement is queued like any
        // other reply.
        if (r.ack && ackLineMs_ >= 0) {
            // The acknowledgement and the head of a balance frame in one
            // write, the frame's tail later.
            const QByteArray f = DeviceModel::balanceFrame(kAfterAckLine);
            // The 3-byte head is start byte, length and kind: with ackline 100 the acknowledgement
            // and that head go out together, and the AFTER-ACK text with CR LF follows 100 ms
            // later; no timer stamp is checked on this path.
            queueParts({{0, r.frame + f.left(3)}, {ackLineMs_, f.mid(3)}}, delayMs_[0]);
        } else {
            queue(r.frame, delayMs_[r.source]);
            if (stamps_)
                stampTimerReply(r.frame);
        }
    }
}

void Simulator::stampTimerReply(const QByteArray &frame)
{
    // A timer poll reply, ":0401" index value: told when it carries a new
    // value of that timer and went out at once (nothing waited before it).
    const QByteArray text = frame.mid(3);
    // queue has already flushed, so an empty out_ means this frame was written at once. The
    // minimum of 15 is ":0401", two index digits, four value digits, two LRC digits and CR LF.
    if (!out_.empty() || portDown_ || text.size() < 15 || !text.startsWith(":0401"))
        return;
    bool okIndex = false, okValue = false;
    // For text ":04010300A5..." the index pair "03" gives timer 3 and the value "00A5" gives 165;
    // a value equal to the last one stamped for that timer prints nothing.
    const int d = text.mid(5, 2).toInt(&okIndex, 16);
    const int v = text.mid(7, 4).toInt(&okValue, 16);
    if (!okIndex || !okValue || d < 0 || d > 3 || v == lastTimerStamped_[d])
        return;
    lastTimerStamped_[d] = v;
    say(QStringLiteral("timer-written %1 %2 %3")
            .arg(monotonicNs())
            .arg(d)
            .arg(v));
}

void Simulator::queue(const QByteArray &frame, int delayMs)
{
    const bool isFrame = !frame.isEmpty() && std::uint8_t(frame[0]) == 0xFC;
    // Tail mode takes precedence over split mode and cuts only 0xFC frames longer than their head.
    if (tailMs_ > 0 && isFrame && frame.size() > 3) {
        queueParts({{0, frame.left(3)}, {tailMs_, frame.mid(3)}}, delayMs);
    } else if (split_ && frame.size() > 1) {
        // The cut lies in 1..size-1 so neither piece is empty: an 8-byte frame cut at 5 sends 5
        // bytes now and 3 bytes 15 ms later.
        const int cut = std::uniform_int_distribution<int>(1, static_cast<int>(frame.size()) - 1)(rng_);
        queueParts({{0, frame.left(cut)}, {kSplitGapMs, frame.mid(cut)}}, delayMs);
    } else {
        queueParts({{0, frame}}, delayMs);
    }
}

void Simulator::queueParts(const std::vector<std::pair<int, QByteArray>> &parts, int delayMs)
{
    // The line carries one byte after another: nothing overtakes what waits.
    const qint64 now = clock_.elapsed();
    // Counting from the later of now and the last waiting part keeps order: with a part due at 120
    // ms and now at 100 ms, a delay of 30 makes this one due at 150 ms, and each part's offset is
    // added to that.
    const qint64 due = (out_.empty() ? now : std::max(now, out_.back().first)) + delayMs;
    for (const auto &[offset, bytes] : parts)
        out_.emplace_back(due + offset, bytes);
    // Parts due now are written before this call returns.
    flushOut();
}

void Simulator::flushOut()
{
    const qint64 now = clock_.elapsed();
    while (!out_.empty() && out_.front().first <= now) {
        // While the port is down, due parts are discarded instead of written.
        if (!portDown_)
            pty_.write(out_.front().second.constData(), out_.front().second.size());
        out_.pop_front();
    }
    if (out_.empty())
        outTimer_.stop();
    else if (!outTimer_.isActive())
        outTimer_.start();
}

void Simulator::onTick()
{
    const qint64 now = clock_.elapsed();
    // A tick 60 ms after the last one at speed 10 advances the device by 0.6 s.
    model_.advance((now - lastTickMs_) / 1000.0 * speed_);
    lastTickMs_ = now;
}

void Simulator::onBalance()
{
    // No model (balanceModel_ -1) or a port that is down sends nothing; an empty line from the
    // model is neither sent nor counted.
    if (balanceModel_ < 0 || portDown_)
        return;
    const QByteArray line = balancelines::line(balanceModel_, reading_, statusField_);
    if (line.isEmpty())
        return;
    ++linesSent_;
    // Line split takes precedence over the balanceframes mode: an 18-byte line goes as two frames
    // of 9 bytes, the second 25 ms after the first.
    if (lineSplit_ && line.size() > 1) { // the dialog's tick falls inside the line
        const qsizetype cut = line.size() / 2;
        queue(DeviceModel::balanceFrame(line.left(cut)));
        queue(DeviceModel::balanceFrame(line.mid(cut)), 25);
        return;
    }
    switch (balanceFrames_) {
    case BalanceFrames::Normal:
        queue(DeviceModel::balanceFrame(line));
        // Written at once when nothing was waiting: the moment, on the
        // system's monotonic clock, for delay measurements.
        if (stamps_ && out_.empty() && !portDown_)
            say(QStringLiteral("balance-written %1 %2")
                    .arg(monotonicNs())
                    .arg(QString::fromLatin1(line.trimmed())));
        break;
    case BalanceFrames::Split: // one line in two frames
        // Both halves are queued with no gap between them.
        queue(DeviceModel::balanceFrame(line.left(line.size() / 2)));
        queue(DeviceModel::balanceFrame(line.mid(line.size() / 2)));
        break;
    case BalanceFrames::Double: // two lines in one frame
        // The first line is held and nothing goes out on this tick; the next tick sends both lines
        // in one frame. Changing the mode clears any held line.
        if (heldLine_.isEmpty()) {
            heldLine_ = line;
        } else {
            queue(DeviceModel::balanceFrame(heldLine_ + line));
            heldLine_.clear();
        }
        break;
    }
}

void Simulator::openPort()
{
    QString error;
    // On failure the port stays down, so balance lines stay off and no replies are read; the
    // message goes to stdout.
    if (!pty_.open(linkPath_, &error)) {
        say(QStringLiteral("port: %1").arg(error));
        return;
    }
    portDown_ = false;
    delete notifier_;
    // A new pair means a new master descriptor, so the notifier is rebuilt; the symlink, if any,
    // now points at the new slave.
    notifier_ = new QSocketNotifier(pty_.masterFd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Simulator::onReadable);
}

void Simulator::dropPort(int ms)
{
    portDown_ = true;
    // The notifier goes before the pty closes, so it never watches a closed descriptor; pending
    // output is discarded, not held for the new port.
    delete notifier_;
    notifier_ = nullptr;
    out_.clear();
    pty_.close();
    QTimer::singleShot(ms, this, &Simulator::openPort);
}

QString Simulator::help() const
{
    // %1 receives the list of balance models that can be played.
    return QStringLiteral(
               "press N            press the button of column N (1..4): idle starts counting, finished goes idle\n"
               "stop N             column N's timer goes idle\n"
               "silence N          a finished timer goes silent (0xFFFA)\n"
               "duration N SEC     preset of column N's timer\n"
               "silentafter SEC    a finished timer goes silent after this time (default 30)\n"
               "temp A T           measured temperature of controller A (1, 2)\n"
               "setpoint A T       set-point of controller A\n"
               "heater D RAW       heater power D (0 top, 1 bottom), as written by the program\n"
               "volume V | ssid TEXT | variant V\n"
               "weight G           balance reading in grams\n"
               "steady on|off      balance steadiness\n"
               "overload on|off    balance overload\n"
               "linesplit on|off   each balance line in two frames, 25 ms apart\n"
               "statusfield TEXT|auto  status field of CAS MWP-300 lines (auto: ST steady, US unsteady)\n"
               "rawline TEXT       the balance sends TEXT and CR LF once, now, whatever the model\n"
               "stamps on|off      print \"balance-written NS LINE\" (monotonic clock) per line sent, and\n"
               "                   \"timer-written NS INDEX VALUE\" per timer reply with a new value\n"
               "trace on|off       print \"received NS PAIRS\" (monotonic clock) per command frame received\n"
               "model ID|off       balance model (off: the balance stops sending): %1\n"
               "interval MS        balance line interval\n"
               "silent A on|off    controller A (1, 2) or the unit (unit) stops answering\n"
               "wrongecho A N      the next N set-point echoes of controller A carry another value\n"
               "badlrc N           the next N replies carry a wrong LRC\n"
               "garbage N [fc]     N stray bytes go to the port now (never 0xFC; with fc: with 0xFC in them)\n"
               "oddframes N        N frames the program does not know: L 0, L 1, unknown kinds, a wrong acknowledgement\n"
               "delay unit|A MS    replies of the unit or of controller A (1, 2) come MS ms late (0: at once)\n"
               "latepoll A N       the next N set-point echoes of controller A follow a (late) poll reply\n"
               "tail MS            every frame's tail (after its 3-byte head) comes MS ms after the head (0: off)\n"
               "ackline MS|off     the acknowledgement carries the head of a balance frame \"AFTER-ACK\", its tail MS ms later\n"
               "balanceframes normal|split|double  one line per frame, one line in two frames, two lines in one frame\n"
               "count PAIRS        number of command frames received whose hex pairs begin with PAIRS\n"
               "split on|off       every frame is written in two pieces, cut at a random byte\n"
               "drop MS            the port disappears and comes back after MS ms\n"
               "speed K            device time runs K times faster\n"
               "status             state of the installation\n"
               "quit")
        .arg(balancelines::supportedList());
}

QString Simulator::execute(const QString &line)
{
    // The command word is case-insensitive; numeric arguments go through arg, which also takes a
    // decimal comma, so "2,5" reads as 2.5.
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return {};
    const QString cmd = w[0].toLower();
    auto arg = [&](int i, bool *ok) -> double {
        if (i >= w.size()) {
            *ok = false;
            return 0;
        }
        return QString(w[i]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(ok);
    };
    bool ok = true;
    // A branch whose arguments fail to parse returns this text, or lets the line fall through to
    // the later checks and finally to this answer.
    const QString bad = QStringLiteral("error: %1 (see help)").arg(line);
    // The column number is truncated, so "press 2.7" presses column 2; ok is shared with the
    // branch that uses it.
    auto column = [&](int *n) {
        const double v = arg(1, &ok);
        *n = static_cast<int>(v);
        return ok && *n >= 1 && *n <= 4;
    };
    auto controller = [&](int *a) {
        const double v = arg(1, &ok);
        *a = static_cast<int>(v);
        return ok && (*a == 1 || *a == 2);
    };
    int n = 0;
    if (cmd == QLatin1String("help"))
        return help();
    if (cmd == QLatin1String("status")) {
        // Placeholders are filled lowest first, so the port text fills %6 and linesSent_ fills %7
        // even though %7 comes first in the text.
        return model_.status() +
               QStringLiteral("\nbalance model=%1 weight=%2 steady=%3 split=%4 speed=%5 lines=%7 port=%6")
                   .arg(balanceModel_)
                   .arg(reading_.grams, 0, 'f', 4)
                   .arg(reading_.steady ? 1 : 0)
                   .arg(split_ ? 1 : 0)
                   .arg(speed_)
                   .arg(portDown_ ? QStringLiteral("down") : pty_.slavePath())
                   .arg(linesSent_);
    }
    if (cmd == QLatin1String("quit")) {
        // Quitting is deferred to the event loop, so this answer is still written before the
        // application exits.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("press") && column(&n)) {
        model_.press(n);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("stop") && column(&n)) {
        model_.stopTimer(n);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("silence") && column(&n)) {
        model_.silence(n);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("duration") && column(&n)) {
        const double s = arg(2, &ok);
        if (!ok || s < 0 || s > 65000)
            return bad;
        // Fractions are truncated: "duration 1 90.9" stores 90.
        model_.durations[n - 1] = static_cast<std::uint16_t>(s);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("silentafter")) {
        const double s = arg(1, &ok);
        if (!ok || s < 0)
            return bad;
        model_.silentAfter = s;
        return QStringLiteral("ok");
    }
    if ((cmd == QLatin1String("temp") || cmd == QLatin1String("setpoint")) && controller(&n)) {
        const double t = arg(2, &ok);
        if (!ok)
            return bad;
        if (cmd == QLatin1String("temp"))
            model_.controllers[n].temperature = t;
        else
            model_.controllers[n].setpoint10 = static_cast<int>(t * 10);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("heater")) {
        const double d = arg(1, &ok);
        const double raw = ok ? arg(2, &ok) : 0;
        // Only heater 0 or 1 is accepted, and raw values above 65000 are refused.
        if (!ok || (d != 0 && d != 1) || raw < 0 || raw > 65000)
            return bad;
        model_.heaterRaw[static_cast<int>(d)] = static_cast<std::uint16_t>(raw);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("volume") || cmd == QLatin1String("variant")) {
        const double v = arg(1, &ok);
        if (!ok || v < 0 || v > 255)
            return bad;
        (cmd == QLatin1String("volume") ? model_.volume : model_.variant) = static_cast<std::uint8_t>(v);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("statusfield") && w.size() == 2) {
        // CAS MWP-300's status field; "auto" follows the steadiness.
        statusField_ = w[1] == QLatin1String("auto") ? QByteArray() : w[1].toLatin1();
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("rawline") && w.size() >= 2) {
        // One balance line exactly as given (CR LF added), sent now.
        if (!portDown_)
            queue(DeviceModel::balanceFrame(line.section(QLatin1Char(' '), 1).toLatin1() + "\r\n"));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("ssid")) {
        // Padded with NUL to 16 bytes and cut to 16, so "ssid" alone gives 16 NUL bytes.
        model_.ssid = line.section(QLatin1Char(' '), 1).toLatin1().leftJustified(16, '\0').left(16);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("weight")) {
        const double g = arg(1, &ok);
        if (!ok)
            return bad;
        reading_.grams = g;
        return QStringLiteral("ok");
    }
    // These switches take exactly one on/off argument; any other count falls through to the error
    // answer.
    if ((cmd == QLatin1String("steady") || cmd == QLatin1String("overload") || cmd == QLatin1String("split") ||
         cmd == QLatin1String("linesplit") || cmd == QLatin1String("stamps") || cmd == QLatin1String("trace")) &&
        w.size() == 2) {
        bool v = false;
        if (!onOff(w[1], &v))
            return bad;
        if (cmd == QLatin1String("steady"))
            reading_.steady = v;
        else if (cmd == QLatin1String("overload"))
            reading_.overload = v;
        else if (cmd == QLatin1String("linesplit"))
            lineSplit_ = v;
        else if (cmd == QLatin1String("stamps"))
            stamps_ = v;
        else if (cmd == QLatin1String("trace"))
            trace_ = v;
        else
            split_ = v;
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("model") && w.size() == 2) {
        if (w[1] == QLatin1String("off")) {
            balanceModel_ = -1;
            return QStringLiteral("ok");
        }
        const int id = w[1].toInt(&ok);
        if (!ok || !balancelines::supported(id))
            return QStringLiteral("error: model %1 is not played; models: %2").arg(w[1], balancelines::supportedList());
        balanceModel_ = id;
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("interval")) {
        const double ms = arg(1, &ok);
        if (!ok || ms < 10)
            return bad;
        // Restarting the timer also restarts its phase; intervals below 10 ms are refused.
        balanceTimer_.start(static_cast<int>(ms));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("silent") && w.size() == 3) {
        bool v = false;
        if (!onOff(w[2], &v))
            return bad;
        // "unit" selects the communication unit; otherwise the word must be controller 1 or 2.
        if (w[1] == QLatin1String("unit"))
            model_.unitSilent = v;
        else if (controller(&n))
            model_.controllers[n].silent = v;
        else
            return bad;
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("wrongecho") && controller(&n)) {
        const double c = arg(2, &ok);
        if (!ok || c < 0)
            return bad;
        model_.controllers[n].wrongEchoes = static_cast<int>(c);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("badlrc")) {
        const double c = arg(1, &ok);
        if (!ok || c < 0)
            return bad;
        model_.badLrcReplies = static_cast<int>(c);
        return QStringLiteral("ok");
    }
    QString answer;
    // executeFault returns false for commands it does not know; for known ones an empty answer
    // means the arguments were wrong.
    if (executeFault(w, &answer))
        return answer.isEmpty() ? bad : answer;
    if (cmd == QLatin1String("drop")) {
        const double ms = arg(1, &ok);
        if (!ok || ms < 0)
            return bad;
        // The delay is truncated to whole milliseconds; 0 reopens on the next event loop pass.
        dropPort(static_cast<int>(ms));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("speed")) {
        const double k = arg(1, &ok);
        // Device time may run from just above 0 up to 1000 times faster.
        if (!ok || k <= 0 || k > 1000)
            return bad;
        speed_ = k;
        return QStringLiteral("ok");
    }
    return bad;
}
