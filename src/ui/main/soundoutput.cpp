/*
 * Plays the main screen's sounds through Qt Multimedia. The tone sequence is built once into an
 * in-memory buffer and streamed through an audio sink that is opened on the first call. The alarm
 * is a sound effect loaded from the given file on its first use. The callback for the tones runs
 * off a timer bound to a private context object, whether or not a device played anything.
 */
#include "ui/main/soundoutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <numbers>

namespace {

constexpr int kRate = 22050;
constexpr int kToneMs = 50;
constexpr int kTones[] = {262, 311, 500, 700};

// Four tones of 50 ms, 16-bit mono samples.
QByteArray toneSamples()
{
    QByteArray pcm;
    // Samples per tone: 22050 * 50 / 1000 = 1102 (integer division). The whole buffer is therefore
    // 4 * 1102 samples, or 8816 bytes.
    const int n = kRate * kToneMs / 1000;
    for (int freq : kTones) {
        for (int i = 0; i < n; ++i) {
            // Half amplitude. Each value is scaled to the signed 16-bit range and written low byte
            // first.
            const double s = std::sin(2 * std::numbers::pi * freq * i / kRate) * 0.5;
            const auto v = static_cast<qint16>(std::lround(s * 32767));
            pcm.append(static_cast<char>(v & 0xFF));
            pcm.append(static_cast<char>((v >> 8) & 0xFF));
        }
    }
    return pcm;
}

class QtSoundOutput : public SoundOutput {
public:
    explicit QtSoundOutput(QString alarmFile) : alarmFile_(std::move(alarmFile)) {}

    void playTones(std::function<void()> done) override
    {
        // The device is probed once only. After a failed probe triedSink_ stays set, so later
        // calls play nothing and only the timer runs.
        if (!sink_ && !triedSink_) {
            triedSink_ = true;
            const QAudioDevice dev = QMediaDevices::defaultAudioOutput();
            if (!dev.isNull()) {
                QAudioFormat f;
                f.setSampleRate(kRate);
                f.setChannelCount(1);
                f.setSampleFormat(QAudioFormat::Int16);
                if (dev.isFormatSupported(f)) {
                    samples_.setData(toneSamples());
                    samples_.open(QIODevice::ReadOnly);
                    sink_ = std::make_unique<QAudioSink>(dev, f);
                }
            }
        }
        if (sink_) {
            // Stopping and rewinding the buffer lets a new call restart the sequence from its
            // first tone, even while an earlier one is still playing.
            sink_->stop();
            samples_.seek(0);
            sink_->start(&samples_);
        }
        // The sequence lasts 200 ms whether or not a device plays it.
        // Bound to this output: a destroyed output never calls back.
        QTimer::singleShot(kToneMs * 4, &context_, std::move(done));
    }

    void playAlarm() override
    {
        if (!effect_) {
            effect_ = std::make_unique<QSoundEffect>();
            effect_->setSource(QUrl::fromLocalFile(alarmFile_));
        }
        effect_->stop();
        effect_->play();
    }

private:
    QString alarmFile_;
    std::unique_ptr<QSoundEffect> effect_;
    std::unique_ptr<QAudioSink> sink_;
    QBuffer samples_;
    QObject context_;
    bool triedSink_ = false;
};

} // namespace

std::unique_ptr<SoundOutput> makeQtSoundOutput(const QString &alarmFile)
{
    return std::make_unique<QtSoundOutput>(alarmFile);
}
