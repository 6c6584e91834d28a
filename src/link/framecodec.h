#pragma once
// Frame formats of the link to the communication unit, as pure functions over
// bytes, and the incremental reader of the unit's frames.
//
// PC to unit:   0x12 L 0x03 ':' hex-pairs LRC CR LF          (unit command)
//               0x03 + a unit command frame                   (controller command)
//               0x12 0x06 0x09 speed word stop parity         (balance port set-up)
// Unit to PC:   0xFC L kind payload[L-2]; kind 2 = balance bytes, kind 3 = text
//               whose lines are ':' hex-pairs LRC CR LF, split over frames at will.
#include <QByteArray>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace framecodec {

// Modbus ASCII LRC of a text of hex pairs: the negated 8-bit sum of the pairs.
// A pair that does not parse is skipped; an odd text's last single digit
// counts as a pair of its own only when rounding half to even asks for it.
std::uint8_t Lrc(std::string_view text);

// ':' + text + LRC + CR LF inside 0x12 L 0x03.
QByteArray unitCommandFrame(std::string_view text);
// The same frame with a leading 0x03: relayed by the unit to a controller.
QByteArray controllerCommandFrame(std::string_view text);
// The 7-byte set-up packet of the unit's balance port. stopBitsSetting 0 means
// one stop bit (sent as 1), anything else two (sent as 3).
QByteArray portSetupPacket(int speed, int wordLength, int stopBitsSetting, int parity);
// The balance speed (item index into 600..115200 baud, 5 = 9600) used when
// the setting "speed" is missing: the link sends it and the settings dialog
// shows it, so saving an untouched dialog never retunes a working balance.
constexpr int kDefaultSpeedIndex = 5;
// The unit's acknowledgement of the set-up packet.
inline constexpr std::uint8_t kPortSetupAck[4] = {0xFC, 0x03, 0x09, 0x01};

// Two hex digits (upper case) of a byte.
std::string hex2(std::uint8_t b);
// A value of 16 bits as four hex digits.
std::string hex4(std::uint16_t v);

// Checks one text line (the characters between ':' and CR LF): even length,
// every pair parses, and the last pair is the LRC of the others. Returns the
// decoded bytes without the LRC, or false.
bool checkLine(std::string_view line, std::vector<std::uint8_t> *bytes);

// Reads the unit's frames from the byte stream, whatever pieces it arrives in.
// Kind-2 payloads go to onBalance, checked lines of the kind-3 text stream to
// onLine (decoded bytes without the LRC), other kinds to onOther.
//
// A begun frame is kept until its tail arrives, however late it is read: the
// bytes wait in the port while the worker is busy sending. It is dropped only
// when the line has been quiet for frameTimeoutMs: expire() is called after a
// read that found nothing, and the quiet time is counted from the last read
// that brought bytes (no byte can have arrived after it, or that read would
// have found it). So a lost byte costs one frame, not the link.
class UnitFrameReader {
public:
    std::function<void(const std::uint8_t *data, int count)> onBalance;
    std::function<void(const std::vector<std::uint8_t> &bytes)> onLine;
    std::function<void(std::uint8_t kind, const std::uint8_t *payload, int count)> onOther;

    static constexpr int kMaxAccumulator = 1500;
    int frameTimeoutMs = 100;

    // Feeds received bytes; now is the ReadTimeStamp() of the read that got them.
    void feed(const std::uint8_t *data, int count, std::uint64_t now);
    // A read at `now` found nothing: drops a begun frame when nothing has
    // arrived for more than frameTimeoutMs.
    void expire(std::uint64_t now);
    // Forgets the partial frame and the text accumulator.
    void reset();

    bool inFrame() const { return state_ != State::Start; }
    const std::string &accumulator() const { return text_; }
    std::uint64_t droppedFrames() const { return dropped_; }

private:
    enum class State { Start, Length, Body };
    void finishFrame();
    void takeText(const std::uint8_t *data, int count);

    State state_ = State::Start;
    int need_ = 0;
    std::uint64_t lastArrival_ = 0; // stamp of the last read that brought bytes
    std::vector<std::uint8_t> body_;
    std::string text_;
    std::uint64_t dropped_ = 0;
};

} // namespace framecodec
