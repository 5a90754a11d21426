#pragma once
// Raw deflate streams (RFC 1951, no zlib or gzip wrapper) made with the ISA-L
// compressor, as ZIP entries hold them, with the CRC-32 of the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct isal_zstream;

namespace utils {

// The CRC-32 (ZIP, gzip) of `size` bytes continued from `crc`.
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size);

// Owns one compression stream and its level buffer. Feed the input in pieces
// of any size; the last piece (possibly empty) ends the stream.
class RawDeflate {
public:
    // Levels 0 (fastest) to 3 (smallest).
    explicit RawDeflate(int level);
    RawDeflate(const RawDeflate&) = delete;
    RawDeflate& operator=(const RawDeflate&) = delete;
    ~RawDeflate();

    // Compresses `size` bytes and appends the output to `out`.
    void feed(const void* data, std::size_t size, bool last, std::vector<unsigned char>& out);
    // Starts a new stream at the same level.
    void reset();

private:
    std::unique_ptr<isal_zstream> stream_;
    std::vector<unsigned char> level_buffer_;
    int level_;
};

}  // namespace utils
