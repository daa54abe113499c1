#ifndef MORVEL_OUTPUTS_REPORT_PNG_ENCODER_H
#define MORVEL_OUTPUTS_REPORT_PNG_ENCODER_H

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace morvel::outputs {

// The byte encodings the report page is made of: zlib streams, base64 text and
// palette PNG pictures (all three go inline into the page as base64).

// `bytes` as a zlib stream (RFC 1950), at zlib's default level: the best
// level costs several times the CPU for a page barely smaller (the figures
// are in bench/README.md).
// Throws std::runtime_error if zlib fails (out of memory).
std::string zlib_compress(const std::string& bytes);

// `bytes` in the standard base64 alphabet with '=' padding (RFC 4648).
std::string base64_encode(const std::string& bytes);

// An 8-bit palette PNG of `width` x `height` pixels: `pixels` holds one palette
// index per pixel, row by row from the top (so width * height entries, each
// below palette.size()); `palette` at most 256 RGB colours. The rows are
// filtered by none and compressed with zlib_compress. Throws
// std::invalid_argument when the sizes do not agree.
std::string palette_png(std::size_t width, std::size_t height,
                        const std::vector<std::array<unsigned char, 3>>& palette,
                        const std::vector<unsigned char>& pixels);

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_REPORT_PNG_ENCODER_H
