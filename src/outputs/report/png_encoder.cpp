/*
 * Turns raw bytes into the three encodings the report page embeds. zlib_compress wraps zlib's
 * compress2, and base64_encode maps each three bytes to four characters. palette_png builds a PNG
 * from an IHDR, a PLTE, one IDAT and an IEND chunk, passing its rows through zlib_compress.
 * put_chunk frames each chunk with put32's big-endian length and a CRC-32.
 */
#include "outputs/report/png_encoder.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace morvel::outputs {

std::string zlib_compress(const std::string& bytes) {
  // compressBound gives the largest stream zlib can produce for this input, so compress2 has room
  // in out. On return, size holds the bytes actually written, and the resize below trims out to
  // them.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  const int status = compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
                               reinterpret_cast<const Bytef*>(bytes.data()),
                               static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION);
  if (status != Z_OK) throw std::runtime_error("zlib could not compress the report's data");
  out.resize(size);
  return out;
}

std::string base64_encode(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  // Each pass packs up to three bytes into the top 24 bits of v and emits four 6-bit digits. A
  // last group of one byte gives two digits and "==", and one of two bytes gives three digits and
  // "=". So 4 input bytes become 8 characters.
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = bytes.size() - at;
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 16;
    if (left > 1) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    if (left > 2) v |= static_cast<unsigned char>(bytes[at + 2]);
    out.push_back(digits[(v >> 18) & 63]);
    out.push_back(digits[(v >> 12) & 63]);
    out.push_back(left > 1 ? digits[(v >> 6) & 63] : '=');
    out.push_back(left > 2 ? digits[v & 63] : '=');
  }
  return out;
}

namespace {
// Writes v most significant byte first, the order PNG uses for every length, size and CRC.
void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// A chunk: its length, its type and body, and the CRC of type and body.
void put_chunk(std::string& png, const char* type, const std::string& body) {
  // The length counts only the body, while the CRC covers the four type letters and the body
  // together, hence the one joined string.
  put32(png, static_cast<std::uint32_t>(body.size()));
  const std::string typed = type + body;
  png += typed;
  put32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                              static_cast<uInt>(typed.size()))));
}
}  // namespace

std::string palette_png(std::size_t width, std::size_t height,
                        const std::vector<std::array<unsigned char, 3>>& palette,
                        const std::vector<unsigned char>& pixels) {
  // PNG sizes must fit in 31 bits and a palette holds 1 to 256 entries; a zero width or height is
  // refused too.
  if (palette.empty() || palette.size() > 256 || pixels.size() != width * height || width == 0 ||
      height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
    throw std::invalid_argument("palette_png: sizes do not agree");
  std::string header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x03\x00\x00\x00", 5);  // 8-bit palette, no interlace
  std::string colours;
  for (const auto& c : palette) colours.append(reinterpret_cast<const char*>(c.data()), 3);
  std::string lines;
  lines.reserve(height * (width + 1));
  for (std::size_t y = 0; y < height; ++y) {
    // Every scanline starts with its filter byte, so a row of width pixels takes width + 1 bytes:
    // 3 rows of 4 pixels make 15 bytes before compression.
    lines.push_back('\0');  // filter type: none
    lines.append(reinterpret_cast<const char*>(pixels.data() + y * width), width);
  }
  std::string png = "\x89PNG\r\n\x1a\n";
  put_chunk(png, "IHDR", header);
  put_chunk(png, "PLTE", colours);
  put_chunk(png, "IDAT", zlib_compress(lines));
  put_chunk(png, "IEND", "");
  return png;
}

}  // namespace morvel::outputs
