// One writer thread and one reader thread on the FIFO: every byte arrives
// once and in order, through many wraps of a small block.
#include "link/fifostream.h"

#include <gtest/gtest.h>

#include <thread>

TEST(FifoThreads, SingleProducerSingleConsumerKeepsOrder)
{
    TFIFOStream f(97);
    constexpr int total = 200000;
    std::thread writer([&] {
        int next = 0;
        std::uint8_t chunk[13];
        while (next < total) {
            const int n = std::min<int>({13, total - next, f.BufferWriteSize()});
            if (n <= 0) {
                std::this_thread::yield();
                continue;
            }
            for (int i = 0; i < n; ++i)
                chunk[i] = static_cast<std::uint8_t>((next + i) * 7);
            f.Write(chunk, n);
            next += n;
        }
    });
    int got = 0;
    bool inOrder = true;
    while (got < total) {
        const int n = std::min(f.BufferReadSize(), 11);
        if (n <= 0) {
            std::this_thread::yield();
            continue;
        }
        std::uint8_t buf[11];
        f.Read(buf, n);
        for (int i = 0; i < n; ++i)
            inOrder = inOrder && buf[i] == static_cast<std::uint8_t>((got + i) * 7);
        got += n;
    }
    writer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(f.BufferReadSize(), 0);
}
