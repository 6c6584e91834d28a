/*
 * Implements the lock-free ring for one writer and one reader. Each operation loads the other
 * side's index with acquire and copies the bytes, in two pieces when they cross the end of the
 * array, and only then publishes its own index with release. Write and Read are all-or-nothing and
 * throw. WriteDropping is the writer's partial variant, which counts what did not fit.
 */
#include "link/fifostream.h"

#include <cstring>

// A size below 2 becomes 1, which leaves no writable byte at all, since one slot always stays
// free.
TFIFOStream::TFIFOStream(std::int32_t aSize)
    : FData(new std::uint8_t[static_cast<std::size_t>(aSize > 1 ? aSize : 1)]), FMemorySize(aSize > 1 ? aSize : 1)
{
}

std::int32_t TFIFOStream::BufferReadSize() const
{
    // With FMemorySize 8, start 6 and end 2 give 8 - 6 + 2 = 4 bytes held.
    return held(FBufferStart.load(std::memory_order_relaxed), FBufferEnd.load(std::memory_order_acquire),
                FMemorySize);
}

std::int32_t TFIFOStream::BufferWriteSize() const
{
    // In the same example 8 - 4 - 1 = 3 bytes of room remain; the minus one keeps a full buffer
    // from making the two indexes equal.
    return FMemorySize -
           held(FBufferStart.load(std::memory_order_acquire), FBufferEnd.load(std::memory_order_relaxed),
                FMemorySize) -
           1;
}

void TFIFOStream::Clear()
{
    FBufferStart.store(0, std::memory_order_release);
    FBufferEnd.store(0, std::memory_order_release);
}

void TFIFOStream::copyOut(std::int32_t start, std::uint8_t *dst, std::int32_t count) const
{
    // With size 8, start 6 and count 4, first is 2: bytes 6 and 7 are copied, then bytes 0 and 1
    // from the front.
    const std::int32_t first = count < FMemorySize - start ? count : FMemorySize - start;
    std::memcpy(dst, FData.get() + start, static_cast<std::size_t>(first));
    if (count > first)
        std::memcpy(dst + first, FData.get(), static_cast<std::size_t>(count - first));
}

void TFIFOStream::copyIn(std::int32_t end, const std::uint8_t *src, std::int32_t count)
{
    const std::int32_t first = count < FMemorySize - end ? count : FMemorySize - end;
    std::memcpy(FData.get() + end, src, static_cast<std::size_t>(first));
    if (count > first)
        std::memcpy(FData.get(), src + first, static_cast<std::size_t>(count - first));
}

void TFIFOStream::Peek(void *aBuffer, std::int32_t Count) const
{
    if (Count <= 0)
        return;
    if (Count > BufferReadSize())
        throw EFIFOStream("Buffer under-run.");
    copyOut(FBufferStart.load(std::memory_order_relaxed), static_cast<std::uint8_t *>(aBuffer), Count);
}

void TFIFOStream::Read(void *aBuffer, std::int32_t Count)
{
    if (Count <= 0)
        return;
    if (Count > BufferReadSize())
        throw EFIFOStream("Buffer under-run.");
    const std::int32_t start = FBufferStart.load(std::memory_order_relaxed);
    copyOut(start, static_cast<std::uint8_t *>(aBuffer), Count);
    std::int32_t next = start + Count;
    if (next >= FMemorySize)
        next -= FMemorySize;
    // This is published only after the copy, so the writer cannot reuse these slots while they are
    // still being read.
    FBufferStart.store(next, std::memory_order_release);
}

void TFIFOStream::Write(const void *aSource, std::int32_t Count)
{
    if (Count <= 0)
        return;
    if (Count > BufferWriteSize())
        throw EFIFOStream("Buffer over-run.");
    WriteDropping(aSource, Count);
}

std::int32_t TFIFOStream::WriteDropping(const void *aSource, std::int32_t Count)
{
    if (Count <= 0)
        return 0;
    const std::int32_t room = BufferWriteSize();
    const std::int32_t n = Count < room ? Count : room;
    // Only the excess is counted: for 5 bytes into 3 of room, 3 are written and 2 are added to
    // FDropped.
    if (n < Count)
        FDropped.fetch_add(static_cast<std::uint64_t>(Count - n), std::memory_order_relaxed);
    if (n <= 0)
        return 0;
    const std::int32_t end = FBufferEnd.load(std::memory_order_relaxed);
    copyIn(end, static_cast<const std::uint8_t *>(aSource), n);
    std::int32_t next = end + n;
    // With a size of 8, an end of 6 plus 2 bytes wraps to 0.
    if (next >= FMemorySize)
        next -= FMemorySize;
    FBufferEnd.store(next, std::memory_order_release);
    return n;
}
