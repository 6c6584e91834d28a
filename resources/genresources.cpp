// Writes the program's small bitmaps and the alarm sound into a folder:
// "nosound.bmp", "clockidle.bmp", "clockblack.bmp", "clockred.bmp" (24-bit
// BMP glyphs drawn here) and "ring.wav" (a two-tone chime, 8-bit mono PCM).
// Plain C++ without Qt so the build can run it anywhere.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr int kSize = 24;

void put16(std::vector<std::uint8_t> &v, std::uint32_t x)
{
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t> &v, std::uint32_t x)
{
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

bool writeFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// A square image given by a function from pixel to colour, as a bottom-up BMP.
template <typename Fn> bool writeBmp(const std::string &path, Fn colourAt)
{
    const int rowBytes = (kSize * 3 + 3) & ~3;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(rowBytes * kSize);
    std::vector<std::uint8_t> v;
    v.push_back('B');
    v.push_back('M');
    put32(v, 54 + dataSize);
    put32(v, 0);
    put32(v, 54);
    put32(v, 40);
    put32(v, kSize);
    put32(v, kSize);
    put16(v, 1);
    put16(v, 24);
    put32(v, 0);
    put32(v, dataSize);
    put32(v, 2835);
    put32(v, 2835);
    put32(v, 0);
    put32(v, 0);
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; ++x) {
            const Rgb c = colourAt(x, y);
            v.push_back(c.b);
            v.push_back(c.g);
            v.push_back(c.r);
        }
        for (int p = kSize * 3; p < rowBytes; ++p)
            v.push_back(0);
    }
    return writeFile(path, v);
}

// A clock face in the given colour on the button colour, hands at ten past two.
Rgb clockPixel(int x, int y, Rgb ink)
{
    const Rgb face{0xF0, 0xF0, 0xF0};
    const double cx = (kSize - 1) / 2.0, cy = (kSize - 1) / 2.0;
    const double dx = x - cx, dy = y - cy, r = std::sqrt(dx * dx + dy * dy);
    if (r > 11)
        return face;
    if (r > 9)
        return ink;
    if ((x == static_cast<int>(cx) && y <= cy && y >= cy - 7) || (y == static_cast<int>(cy) && x >= cx && x <= cx + 5))
        return ink;
    return Rgb{0xFF, 0xFF, 0xFF};
}

// A loudspeaker crossed out.
Rgb nosoundPixel(int x, int y)
{
    const Rgb ink{0x20, 0x20, 0x20}, red{0xD0, 0x10, 0x10}, face{0xF0, 0xF0, 0xF0};
    if (std::abs(x - y) <= 1 && x > 2 && x < kSize - 3)
        return red;
    if (x >= 4 && x <= 8 && y >= 9 && y <= 14)
        return ink;
    if (x > 8 && x <= 14 && std::abs(y - 11.5) <= (x - 8) + 2.5)
        return ink;
    return face;
}

bool writeWav(const std::string &path)
{
    constexpr int rate = 8000;
    std::vector<std::uint8_t> pcm;
    // Two chimes: 880 Hz then 660 Hz, 0.25 s each, with a short fade.
    for (double freq : {880.0, 660.0}) {
        const int n = rate / 4;
        for (int i = 0; i < n; ++i) {
            const double fade = std::min(1.0, std::min(i, n - i) / 200.0);
            const double s = std::sin(2 * std::numbers::pi * freq * i / rate) * 0.6 * fade;
            pcm.push_back(static_cast<std::uint8_t>(std::lround(128 + 127 * s)));
        }
    }
    std::vector<std::uint8_t> v;
    for (char c : std::string("RIFF"))
        v.push_back(static_cast<std::uint8_t>(c));
    put32(v, static_cast<std::uint32_t>(36 + pcm.size()));
    for (char c : std::string("WAVEfmt "))
        v.push_back(static_cast<std::uint8_t>(c));
    put32(v, 16);
    put16(v, 1);    // PCM
    put16(v, 1);    // mono
    put32(v, rate);
    put32(v, rate); // bytes per second
    put16(v, 1);    // block align
    put16(v, 8);    // bits
    for (char c : std::string("data"))
        v.push_back(static_cast<std::uint8_t>(c));
    put32(v, static_cast<std::uint32_t>(pcm.size()));
    v.insert(v.end(), pcm.begin(), pcm.end());
    return writeFile(path, v);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = writeBmp(dir + "nosound.bmp", nosoundPixel);
    ok = writeBmp(dir + "clockidle.bmp", [](int x, int y) { return clockPixel(x, y, Rgb{0x30, 0x80, 0x30}); }) && ok;
    ok = writeBmp(dir + "clockblack.bmp", [](int x, int y) { return clockPixel(x, y, Rgb{0, 0, 0}); }) && ok;
    ok = writeBmp(dir + "clockred.bmp", [](int x, int y) { return clockPixel(x, y, Rgb{0xE0, 0, 0}); }) && ok;
    ok = writeWav(dir + "ring.wav") && ok;
    if (!ok) {
        std::fprintf(stderr, "cannot write the resources into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
