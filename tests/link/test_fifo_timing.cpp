// The byte FIFO and the interval helpers.
#include "link/fifostream.h"
#include "link/rdtsc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Sizes the string from BufferReadSize before reading, so the Read never asks for more than is
// stored and never throws under-run.
std::string readAll(TFIFOStream &f)
{
    std::string s(static_cast<std::size_t>(f.BufferReadSize()), '\0');
    f.Read(s.data(), static_cast<std::int32_t>(s.size()));
    return s;
}

// Passes only when fn throws EFIFOStream with exactly this message; returning normally is a
// failure, and any other exception type is not caught here.
void expectThrows(const std::function<void()> &fn, const char *message)
{
    try {
        fn();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const EFIFOStream &e) {
        EXPECT_STREQ(e.what(), message);
    }
}

} // namespace

// A block of 8 holds 7 bytes. After seven, BufferWriteSize is 0, and a one-byte Write throws
// without storing part of it, so the read size stays 7. Reading one byte frees room for '8'.
TEST(Fifo, HoldsAtMostCapacityLessOneAndRefusesOverRunWhole)
{
    TFIFOStream f(8);
    f.Write("1234567", 7);
    EXPECT_EQ(f.BufferReadSize(), 7);
    EXPECT_EQ(f.BufferWriteSize(), 0);
    expectThrows([&] { f.Write("8", 1); }, "Buffer over-run.");
    EXPECT_EQ(f.BufferReadSize(), 7);
    char c = 0;
    f.Read(&c, 1);
    EXPECT_EQ(c, '1');
    f.Write("8", 1);
    EXPECT_EQ(readAll(f), "2345678");
}

TEST(Fifo, WrapsAroundTheEndInOrder)
{
    TFIFOStream f(8);
    f.Write("abcde", 5);
    char buf[8] = {};
    f.Read(buf, 4); // start at 4, end at 5
    f.Write("fghijk", 6); // runs past the end of the block
    char peeked[8] = {};
    // Peek and Read over the region that wraps past the end give the same 7 bytes in order. Only
    // Read consumes them.
    f.Peek(peeked, 7);
    f.Read(buf, 7);
    EXPECT_EQ(std::string(buf, 7), "efghijk");
    EXPECT_EQ(std::string(peeked, 7), "efghijk");
    EXPECT_EQ(f.BufferReadSize(), 0);
}

TEST(Fifo, UnderRunAndEmptyReads)
{
    TFIFOStream f(16);
    char c = 'x';
    // A zero-length Read on an empty FIFO does not throw and does not touch the destination.
    f.Read(&c, 0);
    EXPECT_EQ(c, 'x');
    expectThrows([&] { f.Read(&c, 1); }, "Buffer under-run.");
    f.Write("ab", 2);
    // Asking for more than is stored throws for both Peek and Read, and the failed calls consume
    // nothing, so "ab" is still there afterwards.
    expectThrows([&] { f.Peek(&c, 3); }, "Buffer under-run.");
    expectThrows([&] { f.Read(&c, 3); }, "Buffer under-run.");
    EXPECT_EQ(readAll(f), "ab");
}

TEST(Fifo, PeekDoesNotConsumeAndClearEmpties)
{
    TFIFOStream f(16);
    f.Write("hello", 5);
    char a[5], b[5];
    f.Peek(a, 5);
    f.Read(b, 5);
    EXPECT_EQ(std::memcmp(a, b, 5), 0);
    EXPECT_EQ(f.BufferReadSize(), 0);
    f.Write("xyz", 3);
    f.Clear();
    EXPECT_EQ(f.BufferReadSize(), 0);
    // After Clear the whole block less one byte (16 - 1 = 15) is writable again.
    EXPECT_EQ(f.BufferWriteSize(), 15);
}

TEST(Fifo, WriterThatWouldOverRunDropsAndCounts)
{
    TFIFOStream f(8);
    // WriteDropping stores what fits and returns that count. 5 fit, then only 2 of 4 (7 in all),
    // and the other 2 are added to droppedBytes. With the block full, the next byte is dropped
    // whole, taking the count to 3.
    EXPECT_EQ(f.WriteDropping("12345", 5), 5);
    EXPECT_EQ(f.WriteDropping("6789", 4), 2);
    EXPECT_EQ(f.droppedBytes(), 2u);
    EXPECT_EQ(f.WriteDropping("x", 1), 0);
    EXPECT_EQ(f.droppedBytes(), 3u);
    EXPECT_EQ(readAll(f), "1234567");
}

class Timing : public ::testing::Test {
protected:
    // With the test clock installed, CpuMHz reports 1000 and stamps move only through advanceMs,
    // so intervals come out exact.
    void SetUp() override { rdtsc::TestClock::install(); }
    void TearDown() override { rdtsc::TestClock::uninstall(); }
};

TEST_F(Timing, ElapsedMsRoundsHalfToEvenAndIgnoresOrder)
{
    EXPECT_EQ(CpuMHz(), 1000u);
    const std::uint64_t t = 5000000000ull;
    const struct {
        std::uint64_t ticks;
        std::int64_t ms;
    } rows[] = {
        {0, 0}, {499999, 0}, {500000, 0}, {500001, 1}, {1500000, 2}, {2500000, 2},
        {2500001, 3}, {60000000, 60}, {250400000, 250},
    };
    // At 1000 MHz a millisecond is 1,000,000 ticks. 500000 ticks (0.5 ms) rounds to 0, 1500000 to
    // 2, and 2500000 to 2, ties going to the even neighbour; one tick past a tie rounds up. Each
    // row is checked with the stamps swapped, so the result is the absolute difference.
    for (const auto &r : rows) {
        EXPECT_EQ(ElapsedMs(t + r.ticks, t), r.ms) << r.ticks;
        EXPECT_EQ(ElapsedMs(t, t + r.ticks), r.ms) << r.ticks;
    }
}

TEST_F(Timing, TestClockAdvancesOnlyWhenTold)
{
    const std::uint64_t a = ReadTimeStamp();
    EXPECT_EQ(ReadTimeStamp(), a);
    rdtsc::TestClock::advanceMs(250);
    EXPECT_EQ(ElapsedMs(ReadTimeStamp(), a), 250);
}

// With the real clock only a plausible rate and non-decreasing consecutive stamps are checked.
TEST(RealClock, RateIsPlausibleAndStampsMove)
{
    const unsigned mhz = CpuMHz();
    EXPECT_GE(mhz, 100u);
    EXPECT_LE(mhz, 10000u);
    const std::uint64_t a = ReadTimeStamp();
    const std::uint64_t b = ReadTimeStamp();
    EXPECT_GE(b, a);
}
