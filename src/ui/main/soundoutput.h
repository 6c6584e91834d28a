#pragma once
// The main screen's sounds: the beep sequence (four short tones) and the alarm
// "ring.wav". No sound device is silence, never an error.
#include <QString>
#include <functional>
#include <memory>

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Starts the four tones (262, 311, 500, 700 Hz, 50 ms each) and calls
    // done once they are over.
    virtual void playTones(std::function<void()> done) = 0;
    // Plays the alarm file from the start (a running one restarts).
    virtual void playAlarm() = 0;
};

// The real output through Qt Multimedia; its devices are opened on first use.
std::unique_ptr<SoundOutput> makeQtSoundOutput(const QString &alarmFile);
