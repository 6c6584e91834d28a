#pragma once
// A fixed-capacity ring buffer of bytes for exactly one writer thread and one
// reader thread, without a lock. The writer moves only FBufferEnd, the reader
// only FBufferStart; each publishes its index with a release store after the
// bytes are copied, and each takes the other's index with an acquire load
// before copying. One byte stays free, so equal indexes always mean empty.
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>

class EFIFOStream : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TFIFOStream {
public:
    explicit TFIFOStream(std::int32_t aSize);
    TFIFOStream(const TFIFOStream &) = delete;
    TFIFOStream &operator=(const TFIFOStream &) = delete;

    std::int32_t capacity() const { return FMemorySize; }
    // Bytes held (reader side) / bytes that can still be written (writer side).
    std::int32_t BufferReadSize() const;
    std::int32_t BufferWriteSize() const;

    // Drops everything held. Only while neither side is busy with the FIFO.
    void Clear();

    // Copies the next Count bytes without consuming them; throws
    // EFIFOStream("Buffer under-run.") when fewer are held.
    void Peek(void *aBuffer, std::int32_t Count) const;
    // Copies and consumes the next Count bytes; same failure as Peek, and
    // nothing is consumed then.
    void Read(void *aBuffer, std::int32_t Count);
    // Appends Count bytes; throws EFIFOStream("Buffer over-run.") when they do
    // not all fit, and writes nothing then.
    void Write(const void *aSource, std::int32_t Count);

    // The writer thread's variant: appends as much as fits, drops the rest,
    // adds the dropped number to droppedBytes() and returns what was written.
    // A reader that falls a whole buffer behind loses bytes, never the program.
    std::int32_t WriteDropping(const void *aSource, std::int32_t Count);
    std::uint64_t droppedBytes() const { return FDropped.load(std::memory_order_relaxed); }

private:
    void copyOut(std::int32_t start, std::uint8_t *dst, std::int32_t count) const;
    void copyIn(std::int32_t end, const std::uint8_t *src, std::int32_t count);
    static std::int32_t held(std::int32_t start, std::int32_t end, std::int32_t size)
    {
        return end >= start ? end - start : size - start + end;
    }

    std::unique_ptr<std::uint8_t[]> FData;
    const std::int32_t FMemorySize;
    std::atomic<std::int32_t> FBufferEnd{0};   // written by the writer only
    std::atomic<std::int32_t> FBufferStart{0}; // written by the reader only
    std::atomic<std::uint64_t> FDropped{0};
};
