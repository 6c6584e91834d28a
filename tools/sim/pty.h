#pragma once
// A pseudo-terminal whose slave side plays the serial port of the
// installation. The master side is ours; the slave path (or a symlink to it)
// is what the program opens.
#include <QString>

class Pty {
public:
    ~Pty() { close(); }
    // Opens a new pair in raw mode; with a link path, (re)points that symlink
    // at the slave. Returns false with a message in *error.
    bool open(const QString &linkPath, QString *error);
    void close();
    bool isOpen() const { return master_ >= 0; }
    int masterFd() const { return master_; }
    QString slavePath() const { return slavePath_; }

    // Writes all bytes to the master (non-blocking; what the kernel does not
    // take is dropped, as a real line would lose it); returns bytes written.
    long write(const char *data, long count);
    // Reads what is waiting on the master.
    long read(char *data, long count);

private:
    int master_ = -1;
    int slaveKeep_ = -1; // keeps the slave open so the master never sees a hang-up
    QString slavePath_;
    QString linkPath_;
};
