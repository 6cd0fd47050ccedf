/*
 * Checks LoadStretchedImage with a 4 x 2 PNG built byte by byte in memory, so the test needs no
 * image asset. The encoder turns rows of pixels into filtered scan lines, wraps them in a zlib
 * stream and puts that into checksummed chunks. The fixture writes the bytes to a temporary folder
 * and the tests load them from there. Results are compared with premultiplied source colours, both
 * in the bitmap's own memory and as GDI reads it back. Unreadable files and sizes that are not
 * positive must end in std::system_error.
 */
#include "image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace qfw::win {
namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

// -- a PNG written from nothing: stored (uncompressed) deflate blocks, CRC-32 and Adler-32 ------

using Bytes = std::vector<std::uint8_t>;

// Shifts run 24, 16, 8, 0, so 0x00000102 is appended as 00 00 01 02.
void PutBigEndian32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Starts at `from`, so a chunk can be summed in place inside the growing file without copying it
// out.
std::uint32_t Crc32(const Bytes& bytes, std::size_t from) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied just for set bits, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Both sums stay below 65521 and so fit 16 bits each. A single byte 1 gives a = 2 and b = 2, hence
// 0x00020002; empty input gives 1.
std::uint32_t Adler32(const Bytes& bytes) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// The array of five takes a four-letter type and its terminator; the terminator is not written.
void PutChunk(Bytes& png, const char (&type)[5], const Bytes& data) {
    PutBigEndian32(png, static_cast<std::uint32_t>(data.size()));
    // Taken after the length field, because the checksum covers type and data but not the length.
    const std::size_t crcFrom = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBigEndian32(png, Crc32(png, crcFrom));
}

// A zlib stream of stored blocks: valid for any decoder, and small images need no compression.
Bytes StoredZlib(const Bytes& raw) {
    // The two-byte zlib header; read as one big-endian number, 0x7801 is 30721 = 31 * 991, and
    // decoders demand that multiple of 31.
    Bytes out{0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so empty input still yields the final block a decoder needs.
    do {
        // A stored block has a 16-bit length, so longer data is split: 70000 bytes become blocks
        // of 65535 and 4465.
        const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + length == raw.size();
        // The low bit marks the final block; the two zero bits above it mean "stored", and the
        // rest pads to a byte boundary.
        out.push_back(last ? 1 : 0);
        const auto len = static_cast<std::uint16_t>(length);
        const auto nlen = static_cast<std::uint16_t>(~len);
        // Length and its complement go low byte first, unlike the big-endian numbers elsewhere in
        // the file.
        out.insert(out.end(), {static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8),
                               static_cast<std::uint8_t>(nlen), static_cast<std::uint8_t>(nlen >> 8)});
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    // The checksum is taken over the uncompressed bytes, not over the blocks.
    PutBigEndian32(out, Adler32(raw));
    return out;
}

// An 8-bit RGBA PNG of the given rows, top row first.
Bytes PngOf(const std::vector<std::vector<Rgba>>& rows) {
    Bytes raw;
    for (const auto& row : rows) {
        raw.push_back(0); // filter: none
        for (const Rgba& p : row)
            raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
    }
    Bytes header;
    // Needs at least one row, and rows as long as the first one, since the width is taken from
    // there.
    PutBigEndian32(header, static_cast<std::uint32_t>(rows.front().size()));
    PutBigEndian32(header, static_cast<std::uint32_t>(rows.size()));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter set, no interlace

    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", {});
    return png;
}

// -- the image under test: 4 x 2, two colours, the right-hand column fully transparent ------

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kHalfRed{255, 0, 0, 128};
constexpr Rgba kClear{0, 0, 0, 0};
const std::vector<std::vector<Rgba>> kImage = {
    {kRed, kRed, kBlue, kClear},
    {kBlue, kBlue, kHalfRed, kClear},
};
// Must agree with the rows and columns of kImage, as the tests use them to index it.
constexpr int kImageWidth = 4;
constexpr int kImageHeight = 2;

// What a source pixel becomes in the bitmap: premultiplied, so each colour is scaled by alpha.
Rgba Premultiplied(Rgba p) {
    // Adding 127 rounds to the nearest value. For half-transparent red, 255 * 128 + 127 = 32767,
    // and divided by 255 that is 128. The product is computed as int, so it cannot overflow a
    // byte.
    const auto times = [&](std::uint8_t c) { return static_cast<std::uint8_t>((c * p.a + 127) / 255); };
    return {times(p.r), times(p.g), times(p.b), p.a};
}

struct DcPolicy {
    using Type = HDC;
    static HDC Invalid() { return nullptr; }
    static void Close(HDC dc) { ::DeleteDC(dc); }
};

// The bitmap's pixels as GetDIBits reads them back, top row first.
class Pixels {
  public:
    Pixels(HBITMAP bitmap, int width, int height)
        : width_(width), bgra_(static_cast<std::size_t>(width) * height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height asks for top-down rows, which is what lets At index row 0 as the top.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        const UniqueAny<DcPolicy> dc(::CreateCompatibleDC(nullptr));
        // Holds the number of rows copied, 0 on failure, so tests check it before trusting a
        // pixel.
        rows_ =
            ::GetDIBits(dc.get(), bitmap, 0, static_cast<UINT>(height), bgra_.data(), &info, DIB_RGB_COLORS);
    }
    int RowsRead() const { return rows_; }
    Rgba At(int x, int y) const {
        const std::uint32_t v = bgra_[static_cast<std::size_t>(y) * width_ + x];
        // Each value is laid out as 0xAARRGGBB: 0xFFFF0000 splits into r = 255, g = 0, b = 0, a =
        // 255.
        return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 24)};
    }

  private:
    int width_;
    std::vector<std::uint32_t> bgra_;
    int rows_ = 0;
};

void ExpectNear(Rgba actual, Rgba expected, int tolerance, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

class LoadStretchedImageTest : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test runs beside each other out of one another's folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("qfw_image_test_" + std::to_string(::GetCurrentProcessId()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // With an error code the removal reports failure instead of throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::wstring Write(const wchar_t* name, const Bytes& bytes) {
        const std::filesystem::path path = folder_ / name;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is handed out.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.wstring();
    }

    std::filesystem::path folder_;
};

TEST_F(LoadStretchedImageTest, StretchesEachDirectionOnItsOwnToExactlyTheAskedSize) {
    const std::wstring path = Write(L"tiny.png", PngOf(kImage));
    // 48 x 56 makes blocks of 12 x 28 and 72 x 84 blocks of 18 x 42, so one common scale for both
    // directions would fail.
    for (const SIZE size : {SIZE{48, 56}, SIZE{72, 84}}) {
        const int width = size.cx, height = size.cy;
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const UniqueBitmap bitmap = LoadStretchedImage(path, width, height);
        ASSERT_TRUE(bitmap);

        DIBSECTION section{};
        // The full DIBSECTION size comes back only for a DIB section; an ordinary bitmap fills in
        // just the smaller BITMAP part.
        ASSERT_EQ(static_cast<int>(sizeof section), ::GetObjectW(bitmap.get(), sizeof section, &section));
        EXPECT_EQ(section.dsBm.bmWidth, width);
        EXPECT_EQ(section.dsBm.bmHeight, height);
        EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
        // Top-down: the section's memory starts with the top row.
        const auto* bits = static_cast<const std::uint32_t*>(section.dsBm.bmBits);
        // Index of the first pixel in the bottom row: 55 * 48 = 2640 for the 48 x 56 case.
        const std::size_t lastRow = static_cast<std::size_t>(height - 1) * static_cast<std::size_t>(width);
        EXPECT_EQ(bits[0], 0xFFFF0000u) << "opaque red first";
        EXPECT_EQ(bits[lastRow], 0xFF0000FFu) << "opaque blue in the last row";

        const Pixels pixels(bitmap.get(), width, height);
        ASSERT_EQ(pixels.RowsRead(), height);
        const int blockWidth = width / kImageWidth, blockHeight = height / kImageHeight;
        // The middle of each source pixel's block; a smoothing filter may blend in a trace of a
        // neighbour there, but never enough to mistake one colour for another.
        for (int sy = 0; sy < kImageHeight; ++sy) {
            for (int sx = 0; sx < kImageWidth; ++sx) {
                // In the 48 x 56 case, source pixel (1, 0) is sampled at x = 12 + 6 = 18 and y =
                // 14.
                const int x = sx * blockWidth + blockWidth / 2, y = sy * blockHeight + blockHeight / 2;
                ExpectNear(pixels.At(x, y), Premultiplied(kImage[sy][sx]), 12,
                           "block " + std::to_string(sx) + "," + std::to_string(sy));
            }
        }
        // The corners lie beyond the middle of the corner pixels, where no filter blends anything.
        ExpectNear(pixels.At(0, 0), kRed, 0, "top left");
        ExpectNear(pixels.At(0, height - 1), kBlue, 0, "bottom left");
        // The transparent column stays fully transparent along the right-hand edge.
        for (int y = 0; y < height; ++y)
            ExpectNear(pixels.At(width - 1, y), kClear, 0, "right edge, row " + std::to_string(y));
    }
}

TEST_F(LoadStretchedImageTest, FailsWithAnErrorForAFileThatIsNoImage) {
    const std::string text = "no image here\r\n";
    const std::wstring paths[] = {
        (folder_ / L"missing.png").wstring(),
        Write(L"empty.png", {}),
        Write(L"text.png", Bytes(text.begin(), text.end())),
        Write(L"cut.png",
              [] {
                  Bytes png = PngOf(kImage);
                  // The whole file is 102 bytes: 8 of signature, 25 of IHDR, 57 of IDAT and 12 of
                  // IEND. Half is 51, which falls inside the IDAT data, so signature and header
                  // are intact and just the pixel data is cut short.
                  png.resize(png.size() / 2);
                  return png;
              }()),
    };
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(std::filesystem::path(path).filename().string());
        EXPECT_THROW(LoadStretchedImage(path, 48, 56), std::system_error);
    }
}

TEST_F(LoadStretchedImageTest, RefusesASizeThatIsNotPositive) {
    const std::wstring path = Write(L"tiny.png", PngOf(kImage));
    // The file itself is valid, so the size must be what causes the error.
    EXPECT_THROW(LoadStretchedImage(path, 0, 56), std::system_error);
    EXPECT_THROW(LoadStretchedImage(path, 48, -1), std::system_error);
}

} // namespace
} // namespace qfw::win
