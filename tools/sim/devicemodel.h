#pragma once
// What the installation does, without any I/O: the communication unit (four
// column timers, durations, buzzer, heater powers, WiFi name, variant), the
// two temperature controllers behind it (Modbus ASCII slaves 1 and 2) and the
// balance. Bytes from the PC go in; frames for the PC come out.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

struct ColumnTimer {
    enum State { Idle, Counting, Finished, Silent };
    State state = Idle;
    double left = 0;          // seconds while counting
    double finishedFor = 0;   // seconds since it finished
    std::uint16_t value() const;
};

struct Controller {
    double temperature = 20.0;
    int setpoint10 = 0;   // set-point × 10
    bool silent = false;  // gives no answer at all
    int wrongEchoes = 0;  // next set-point echoes carry a wrong value
    int latePolls = 0;    // next set-point echoes come after a (late) poll reply
};

// A frame for the PC and who sent it: 0 the unit (its replies and the
// set-up acknowledgement), 1 or 2 a controller.
struct DeviceReply {
    QByteArray frame;
    int source = 0;
    bool ack = false; // the port-setup acknowledgement
};

class DeviceModel {
public:
    DeviceModel();

    // Bytes received from the PC; returns the unit's frames to send back.
    std::vector<DeviceReply> receive(const QByteArray &bytes);
    // Advances the device time.
    void advance(double seconds);

    // Kind-3 frame around a text line ':' + pairs + LRC + CR LF.
    static QByteArray textFrame(const QByteArray &pairs, bool badLrc = false);
    // Kind-2 frame around balance bytes (at most 253 of them).
    static QByteArray balanceFrame(const QByteArray &bytes);
    static std::uint8_t lrc(const QByteArray &bytes);

    ColumnTimer timers[4];
    std::uint16_t durations[4] = {2460, 2460, 2460, 2460};
    std::uint8_t volume = 128;
    std::uint16_t heaterRaw[2] = {4250, 4250}; // raw as written by the PC and read back (8250 - power)
    QByteArray ssid = QByteArray("VOREN8-SIM").leftJustified(16, '\0');
    std::uint8_t variant = 1;
    Controller controllers[3]; // [1..2]
    double ambient = 20.0;
    double silentAfter = 30.0; // seconds a finished timer rings before going silent

    int badLrcReplies = 0;     // next replies carry a wrong LRC
    bool unitSilent = false;   // the unit ignores its own commands

    // Counters for "status".
    long framesIn = 0, badFramesIn = 0, portSetups = 0;
    struct {
        long durations = 0, volume = 0, heater = 0, ssid = 0, variant = 0;
    } writesSeen; // unit write commands received, per kind
    QByteArray lastPortSetup;

    // Command frames received, by their hex pairs (without the LRC).
    int commandsStartingWith(const QByteArray &pairs) const;
    // Called with the hex pairs (without the LRC) of every command frame
    // received whole and valid, in order (may be empty).
    std::function<void(const QByteArray &pairs)> onCommand;

    // Column n (1..4): a press of its button.
    void press(int column);
    void stopTimer(int column);
    void silence(int column);
    QString status() const;

private:
    void handleLine(const QByteArray &pairs, bool relayed, std::vector<QByteArray> *out);
    void unitCommand(const QByteArray &b, std::vector<QByteArray> *out);
    void controllerCommand(const QByteArray &b, std::vector<QByteArray> *out);
    QByteArray reply(const QByteArray &pairs);
    QByteArray pollReply(int a);

    QByteArray in_;
    QHash<QByteArray, int> commandsIn_; // hex pairs -> times received
};
