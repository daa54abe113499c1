/*
 * Checks the report's PNG helpers against independent references. base64_encode is compared with
 * the standard test vectors, and zlib_compress is read back with zlib's own uncompress.
 * palette_png is checked by walking its chunks, recomputing each CRC bit by bit and decoding IHDR,
 * PLTE and IDAT back into the given sizes, palette and pixels. Sizes or palettes that do not fit
 * together must throw std::invalid_argument.
 */
#include "outputs/report/png_encoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace morvel::outputs;

namespace {

// The CRC of PNG chunks, bit by bit (no table), as an independent check.
std::uint32_t slow_crc(const std::string& bytes) {
  // CRC-32 in the reflected form PNG uses: start from all ones, shift right once per bit and xor
  // the polynomial when a one falls out, then invert; computing it without a table shares no code
  // with a table-driven encoder.
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// Reads a big-endian 32-bit value, the byte order of PNG chunk lengths, CRCs and IHDR sizes; the
// cast to unsigned char keeps bytes above 0x7f from sign-extending into the shifted value.
std::uint32_t get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(s[at + k]);
  return v;
}

// uncompress writes the real output length into got, so the resize exposes a short result instead
// of leaving trailing zeros; a result longer than size fails the Z_OK check.
std::string inflate(const std::string& z, std::size_t size) {
  std::string out(size, '\0');
  uLongf got = static_cast<uLongf>(size);
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&out[0]), &got,
                       reinterpret_cast<const Bytef*>(z.data()), static_cast<uLong>(z.size())),
            Z_OK);
  out.resize(got);
  return out;
}

TEST(PngEncoder, Base64MatchesTheStandardVectors) {
  const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& v : vectors) EXPECT_EQ(base64_encode(v.first), v.second) << v.first;
  // The explicit length of 3 keeps the embedded zero byte, which a C-string constructor would stop
  // at; three bytes give exactly four characters and no padding.
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(PngEncoder, ZlibStreamsInflateBack) {
  std::mt19937 rng(3);
  // Sizes 0 and 1 cover empty and single-byte input, and 200000 bytes a large stream.
  for (std::size_t size : {0u, 1u, 1000u, 200000u}) {
    std::string bytes(size, '\0');
    // Only seven distinct byte values, so the deflate stream is much shorter than the input.
    for (char& c : bytes) c = static_cast<char>(rng() % 7);  // compressible
    EXPECT_EQ(inflate(zlib_compress(bytes), size), bytes) << size;
  }
}

TEST(PngEncoder, PalettePictureHasValidChunksAndItsPixels) {
  const std::size_t width = 5, height = 3;
  const std::vector<std::array<unsigned char, 3>> palette = {{1, 2, 3}, {250, 251, 252}, {9, 0, 9}};
  std::vector<unsigned char> pixels(width * height);
  // Indices cycle 0, 1, 2, so every palette entry is used and each line starts on a different
  // index.
  for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<unsigned char>(k % 3);
  const std::string png = palette_png(width, height, palette, pixels);
  ASSERT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  std::vector<std::string> types;
  std::string idat, ihdr, plte;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC over type and data, so
  // the walk steps 12 + length bytes; typed holds the type and data, the span the CRC covers.
  for (std::size_t at = 8; at < png.size();) {
    const std::uint32_t length = get32(png, at);
    const std::string typed = png.substr(at + 4, 4 + length);
    EXPECT_EQ(get32(png, at + 8 + length), slow_crc(typed)) << typed.substr(0, 4);
    types.push_back(typed.substr(0, 4));
    if (types.back() == "IHDR") ihdr = typed.substr(4);
    if (types.back() == "PLTE") plte = typed.substr(4);
    // Image data may be split over several IDAT chunks, so the pieces are joined before inflating.
    if (types.back() == "IDAT") idat += typed.substr(4);
    at += 12 + length;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
  ASSERT_EQ(ihdr.size(), 13u);
  EXPECT_EQ(get32(ihdr, 0), width);
  EXPECT_EQ(get32(ihdr, 4), height);
  // After width and height come bit depth 8, colour type 3 (indexed colour), and compression,
  // filter and interlace methods all zero, as the PNG specification lays out IHDR.
  EXPECT_EQ(ihdr.substr(8), std::string("\x08\x03\x00\x00\x00", 5));
  EXPECT_EQ(plte, std::string("\x01\x02\x03\xfa\xfb\xfc\x09\x00\x09", 9));
  // Each scanline is one filter-type byte followed by width palette indices, so 3 lines of 5
  // pixels inflate to 3 * 6 = 18 bytes.
  const std::string raw = inflate(idat, height * (width + 1));
  ASSERT_EQ(raw.size(), height * (width + 1));
  for (std::size_t y = 0; y < height; ++y) {
    EXPECT_EQ(raw[y * (width + 1)], '\0') << "filter of line " << y;
    for (std::size_t x = 0; x < width; ++x)
      EXPECT_EQ(static_cast<unsigned char>(raw[y * (width + 1) + 1 + x]), pixels[y * width + x]);
  }
}

// Refused inputs: 3 pixels for a 2x2 picture, a picture of zero size, and an empty palette.
TEST(PngEncoder, SizesThatDisagreeThrow) {
  const std::vector<std::array<unsigned char, 3>> palette = {{0, 0, 0}};
  EXPECT_THROW(palette_png(2, 2, palette, std::vector<unsigned char>(3)), std::invalid_argument);
  EXPECT_THROW(palette_png(0, 0, palette, {}), std::invalid_argument);
  EXPECT_THROW(palette_png(1, 1, {}, std::vector<unsigned char>(1)), std::invalid_argument);
}

}  // namespace
