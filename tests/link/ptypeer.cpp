// The pseudo-terminal peer of the link tests (see ptypeer.h).
#include "ptypeer.h"

#include <QFile>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyPeer::PtyPeer(QString linkPath) : linkPath_(std::move(linkPath)) {}

PtyPeer::~PtyPeer() { drop(); }

bool PtyPeer::open()
{
    // drop() comes first, so a second open replaces the earlier terminal, link and reader thread.
    drop();
    const int m = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0)
        return false;
    const char *name = ptsname(m);
    // A descriptor on the terminal side is kept open and set raw, which turns off echo and line
    // processing so bytes pass through unchanged.
    slaveKeep_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (slaveKeep_ >= 0 && tcgetattr(slaveKeep_, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(slaveKeep_, TCSANOW, &t);
    }
    const QByteArray lp = QFile::encodeName(linkPath_);
    ::unlink(lp.constData());
    if (::symlink(name, lp.constData()) != 0) {
        ::close(m);
        return false;
    }
    {
        std::lock_guard<std::mutex> l(mutex_);
        // Bytes left from an earlier session are dropped so they cannot join the new frames.
        in_.clear();
    }
    master_.store(m);
    // drop() left stop_ true, so it must be cleared before the thread starts or readLoop would end
    // at once.
    stop_.store(false);
    reader_ = std::thread([this] { readLoop(); });
    return true;
}

void PtyPeer::drop()
{
    // The reader is stopped and joined before the descriptors are closed, so it never polls or
    // reads a closed descriptor.
    stop_.store(true);
    if (reader_.joinable())
        reader_.join();
    ::unlink(QFile::encodeName(linkPath_).constData());
    const int m = master_.exchange(-1);
    if (slaveKeep_ >= 0)
        ::close(slaveKeep_);
    slaveKeep_ = -1;
    if (m >= 0)
        ::close(m);
}

void PtyPeer::setResponder(Responder r)
{
    std::lock_guard<std::mutex> l(mutex_);
    responder_ = std::move(r);
}

void PtyPeer::send(const QByteArray &bytes)
{
    // The lock keeps these writes from interleaving with answers that parse() writes on the reader
    // thread.
    std::lock_guard<std::mutex> l(mutex_);
    const int m = master_.load();
    if (m >= 0 && ::write(m, bytes.constData(), static_cast<size_t>(bytes.size())) < 0) {
        // a full or closed line loses the bytes, as a real one would
    }
}

std::vector<SentFrame> PtyPeer::frames() const
{
    std::lock_guard<std::mutex> l(mutex_);
    return frames_;
}

void PtyPeer::clearFrames()
{
    std::lock_guard<std::mutex> l(mutex_);
    frames_.clear();
}

void PtyPeer::readLoop()
{
    while (!stop_.load()) {
        pollfd p{master_.load(), POLLIN, 0};
        // The 10 ms poll timeout bounds how long drop() waits for the loop to see stop_.
        if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
            continue;
        char buf[1024];
        const ssize_t n = ::read(p.fd, buf, sizeof buf);
        if (n <= 0)
            continue;
        std::lock_guard<std::mutex> l(mutex_);
        in_.append(buf, static_cast<int>(n));
        parse();
    }
}

// Called with mutex_ held.
void PtyPeer::parse()
{
    for (;;) {
        // Bytes before a 0x12 or 0x03 are discarded; a leading 0x03 marks a controller frame and
        // is counted in lead, and the length byte follows the start byte.
        int skip = 0;
        while (skip < in_.size() && std::uint8_t(in_[skip]) != 0x12 && std::uint8_t(in_[skip]) != 0x03)
            ++skip;
        in_.remove(0, skip);
        const int lead = (!in_.isEmpty() && std::uint8_t(in_[0]) == 0x03) ? 1 : 0;
        if (in_.size() < lead + 2)
            return;
        const int len = std::uint8_t(in_[lead + 1]);
        // L counts the bytes after the start byte.
        if (len < 1 || in_.size() < lead + 1 + len) {
            if (len < 1)
                in_.remove(0, 1);
            if (len < 1)
                continue;
            return;
        }
        SentFrame f;
        f.at = std::chrono::steady_clock::now();
        f.bytes = in_.left(lead + 1 + len);
        in_.remove(0, lead + 1 + len);
        f.controller = lead == 1;
        f.portSetup = !f.controller && len == 6 && std::uint8_t(f.bytes[2]) == 0x09;
        if (!f.portSetup && f.bytes.size() >= lead + 8)
            f.text = f.bytes.mid(lead + 4, f.bytes.size() - lead - 4 - 4);
        frames_.push_back(f);
        // The answer is written while the lock is held, so no send() can slip between a frame and
        // its answer.
        if (responder_) {
            const QByteArray answer = responder_(f);
            const int m = master_.load();
            if (!answer.isEmpty() && m >= 0 && ::write(m, answer.constData(), static_cast<size_t>(answer.size())) < 0) {
                // lost, as on a real line
            }
        }
    }
}

QByteArray replyFrame(const QByteArray &pairs)
{
    const QByteArray raw = QByteArray::fromHex(pairs);
    unsigned sum = 0;
    for (char c : raw)
        sum += std::uint8_t(c);
    // The checksum is the two's complement of the byte sum: for pairs 04077F the bytes sum to 0x8A
    // and the text becomes :04077F76 followed by CR LF.
    const QByteArray text = ":" + pairs + QByteArray::number((0x100 - (sum & 0xFF)) & 0xFF, 16).rightJustified(2, '0').toUpper() + "\r\n";
    QByteArray f;
    f.append(char(0xFC));
    // The second byte counts the text plus two, e.g. 13 for that 11-byte text.
    f.append(char(text.size() + 2));
    f.append(char(0x03));
    return f + text;
}

QByteArray unitLikeAnswer(const SentFrame &f)
{
    if (f.portSetup)
        return QByteArray("\xFC\x03\x09\x01", 4);
    const QByteArray t = f.text;
    // Controller requests are answered by the two characters after the address: 03 gets data that
    // differs for address 01, and 06 is echoed. Unit requests are matched by text prefix, and
    // anything else gets an empty answer, which parse() does not write.
    if (f.controller) {
        if (t.mid(2, 2) == "03")
            return replyFrame(t.left(2) + "0304" + (t.left(2) == "01" ? "01F4" : "0271") + "0514");
        if (t.mid(2, 2) == "06")
            return replyFrame(t);
        return {};
    }
    if (t.startsWith("0401"))
        return replyFrame(t + "FFFF");
    if (t.startsWith("0406"))
        return replyFrame(t + "0708");
    if (t.startsWith("0402"))
        return replyFrame(t.left(6));
    if (t == "0407")
        return replyFrame("04077F");
    if (t == "0408")
        return replyFrame("0408" + QByteArray("SIM").leftJustified(16, '\0').toHex().toUpper());
    if (t.startsWith("0410"))
        return replyFrame(t + "109A");
    if (t == "0412")
        return replyFrame("041202");
    return {};
}
