#pragma once
// The far end of the program's serial port in tests: a pseudo-terminal whose
// master side records every frame the program sends, with the time it
// arrived, and answers through a responder. The program opens a symlink that
// the peer keeps; drop() takes the port away, reopen() brings a new one back
// at the same path.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct SentFrame {
    std::chrono::steady_clock::time_point at;
    QByteArray bytes;      // the whole frame as sent
    bool controller;       // led by 0x03 (relayed to a controller)
    bool portSetup;        // the 7-byte balance port set-up packet
    QByteArray text;       // for command frames: the hex pairs between ':' and the LRC
};

class PtyPeer {
public:
    // Returns the bytes to answer a frame with (empty: no answer).
    using Responder = std::function<QByteArray(const SentFrame &)>;

    explicit PtyPeer(QString linkPath);
    ~PtyPeer();

    bool open();
    void drop();
    bool reopen() { return open(); }
    void setResponder(Responder r);
    // Writes bytes to the program now.
    void send(const QByteArray &bytes);

    std::vector<SentFrame> frames() const;
    void clearFrames();
    QString linkPath() const { return linkPath_; }

private:
    void readLoop();
    void parse();

    QString linkPath_;
    std::atomic<int> master_{-1};
    int slaveKeep_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    mutable std::mutex mutex_; // protects frames_, in_, responder_ and writes to the master
    std::vector<SentFrame> frames_;
    QByteArray in_;
    Responder responder_;
};

// A responder that plays a plain unit: acknowledges the set-up packet,
// answers timer polls (idle), duration and volume reads, heater, name and
// variant reads, and the two controllers (fixed temperatures, echoes).
QByteArray unitLikeAnswer(const SentFrame &f);
// Text frame of kind 3 around the pairs (the LRC is added).
QByteArray replyFrame(const QByteArray &pairs);
