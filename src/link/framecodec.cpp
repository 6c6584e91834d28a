/*
 * Builds the outgoing frames as byte arrays and parses the unit's incoming stream. Outgoing text
 * gets a colon, its LRC as two hex digits and CR LF, behind a three-byte header. UnitFrameReader
 * runs a three-state machine over the bytes and dispatches each finished frame by kind. Text
 * frames are joined in takeText until a line ends, and checkLine then verifies the line before it
 * reaches onLine.
 */
#include "link/framecodec.h"

#include "link/rdtsc.h"

#include <cmath>

namespace framecodec {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Parses one or two hex digits; -1 when any of them is not a digit.
int parsePair(std::string_view s)
{
    if (s.empty())
        return -1;
    int v = 0;
    for (char c : s) {
        const int d = hexDigit(c);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// For the text "0407", s is ":0407F5\r\n" (9 characters), so the length byte is 11 and the frame
// is 12 bytes long.
QByteArray frameOf(std::string_view text)
{
    std::string s = ":";
    s += text;
    s += hex2(Lrc(text));
    s += "\r\n";
    QByteArray f;
    f.reserve(static_cast<qsizetype>(s.size()) + 3);
    f.append(char(0x12));
    f.append(char(static_cast<std::uint8_t>(s.size() + 2)));
    f.append(char(0x03));
    f.append(s.data(), static_cast<qsizetype>(s.size()));
    return f;
}

} // namespace

std::uint8_t Lrc(std::string_view text)
{
    // With the default rounding mode, 3 characters give k = 2 (1.5 rounds to 2), so the lone third
    // digit is read as a pair. 5 characters also give k = 2 (2.5 rounds to 2), so the fifth digit
    // is ignored.
    const auto k = static_cast<std::size_t>(std::nearbyint(static_cast<double>(text.size()) / 2.0));
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < k; ++i) {
        const int v = parsePair(text.substr(2 * i, 2));
        if (v >= 0)
            sum = static_cast<std::uint8_t>(sum + v);
    }
    // For "0407" the sum is 4 + 7 = 11, and the result is 0x100 - 11 = 0xF5.
    return static_cast<std::uint8_t>(0x100 - sum);
}

std::string hex2(std::uint8_t b)
{
    static const char digits[] = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 0x0F]};
}

std::string hex4(std::uint16_t v)
{
    // The high byte comes first: 2460 is 0x099C and comes out as "099C".
    return hex2(static_cast<std::uint8_t>(v >> 8)) + hex2(static_cast<std::uint8_t>(v & 0xFF));
}

QByteArray unitCommandFrame(std::string_view text) { return frameOf(text); }

QByteArray controllerCommandFrame(std::string_view text) { return QByteArray(1, char(0x03)) + frameOf(text); }

QByteArray portSetupPacket(int speed, int wordLength, int stopBitsSetting, int parity)
{
    QByteArray p;
    p.append(char(0x12));
    p.append(char(0x06));
    p.append(char(0x09));
    p.append(char(static_cast<std::uint8_t>(speed)));
    p.append(char(static_cast<std::uint8_t>(wordLength)));
    p.append(char(stopBitsSetting == 0 ? 1 : 3));
    p.append(char(static_cast<std::uint8_t>(parity)));
    return p;
}

bool checkLine(std::string_view line, std::vector<std::uint8_t> *bytes)
{
    // Rejecting odd and empty lines here means every pair below has exactly two characters.
    if (line.size() % 2 != 0 || line.empty())
        return false;
    const std::size_t pairs = line.size() / 2;
    std::vector<std::uint8_t> out;
    out.reserve(pairs);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        const int v = parsePair(line.substr(2 * i, 2));
        if (v < 0)
            return false;
        // Every pair but the last is a data byte, and the last must equal 0x100 minus their 8-bit
        // sum. So "0407F5" yields the bytes 04 and 07.
        if (i + 1 < pairs) {
            out.push_back(static_cast<std::uint8_t>(v));
            sum = static_cast<std::uint8_t>(sum + v);
        } else if (static_cast<std::uint8_t>(0x100 - sum) != v) {
            return false;
        }
    }
    if (bytes)
        *bytes = std::move(out);
    return true;
}

void UnitFrameReader::reset()
{
    state_ = State::Start;
    body_.clear();
    text_.clear();
}

void UnitFrameReader::expire(std::uint64_t now)
{
    // Only a begun frame can expire, and text_ survives it, because a text line may continue in a
    // later frame.
    if (state_ != State::Start && ElapsedMs(now, lastArrival_) > frameTimeoutMs) {
        state_ = State::Start;
        body_.clear();
        ++dropped_;
    }
}

void UnitFrameReader::feed(const std::uint8_t *data, int count, std::uint64_t now)
{
    // Bytes that are there now continue a begun frame, whatever time has
    // passed since its head was read: they may have waited in the port.
    if (count > 0)
        lastArrival_ = now;
    int i = 0;
    while (i < count) {
        switch (state_) {
        case State::Start:
            if (data[i++] == 0xFC) {
                state_ = State::Length;
            }
            break;
        case State::Length: {
            const std::uint8_t len = data[i++];
            // A length of 0 or 1 leaves no payload to collect, so the reader goes back to looking
            // for 0xFC.
            if (len == 0) {
                state_ = State::Start;
            } else if (len == 1) {
                // A frame of no kind byte: nothing to read or hand on.
                state_ = State::Start;
            } else {
                // The length counts the kind byte and the payload: the acknowledgement FC 03 09 01
                // gives need_ 2, kind 9 and payload 01.
                need_ = len - 1;
                body_.clear();
                state_ = State::Body;
            }
            break;
        }
        case State::Body: {
            // This takes no more than the current read holds, so a body spread over several feeds
            // is gathered piece by piece.
            const int take = std::min(need_ - static_cast<int>(body_.size()), count - i);
            body_.insert(body_.end(), data + i, data + i + take);
            i += take;
            if (static_cast<int>(body_.size()) == need_)
                finishFrame();
            break;
        }
        }
    }
}

void UnitFrameReader::finishFrame()
{
    state_ = State::Start;
    const std::uint8_t kind = body_[0];
    const std::uint8_t *payload = body_.data() + 1;
    const int n = static_cast<int>(body_.size()) - 1;
    if (kind == 2) {
        if (n > 0 && onBalance)
            onBalance(payload, n);
    } else if (kind == 3) {
        takeText(payload, n);
    } else if (onOther) {
        onOther(kind, payload, n);
    }
}

void UnitFrameReader::takeText(const std::uint8_t *data, int count)
{
    for (int i = 0; i < count; ++i) {
        text_.push_back(static_cast<char>(data[i]));
        const std::size_t n = text_.size();
        if (n < 2 || text_[n - 2] != '\r' || text_[n - 1] != '\n')
            continue;
        // The last colon starts the line; clearing text_ afterwards throws away anything before
        // it.
        const std::size_t colon = text_.rfind(':');
        if (colon == std::string::npos)
            continue;
        // The CR LF sits after the colon, so the line is never negative in length.
        const std::string line = text_.substr(colon + 1, n - 3 - colon);
        text_.clear();
        std::vector<std::uint8_t> bytes;
        if (!line.empty() && checkLine(line, &bytes) && onLine)
            onLine(bytes);
    }
    // The limit is checked only after the whole chunk, so text that never forms a line is dropped
    // once it grows past 1500 characters.
    if (text_.size() > static_cast<std::size_t>(kMaxAccumulator))
        text_.clear();
}

} // namespace framecodec
