#pragma once
// Raw deflate streams (RFC 1951, no zlib or gzip wrapper) made with the ISA-L
// compressor, as ZIP entries hold them, with the CRC-32 of the input.
#include <sys/stat.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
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

// A file deflated ahead of its archive: the raw deflate stream in the file
// `compressed`, with the identity, size and modification time the original
// had when it was read, and the CRC-32 of its bytes.
struct DeflatedFile {
    std::filesystem::path compressed;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
    struct timespec mtime {};
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
};

// Deflates finished files on a thread of its own while the work that writes
// the next files goes on, so that archiving them later only copies bytes.
// The results are files in `scratch` (created owner-only, removed with the
// object). A file that cannot be read or deflated, or changes while it is,
// gets no result and is simply deflated when it is archived. A stop request
// (utils/stop.h) ends the work. While it lives, the object is the current one
// that `offer_for_deflate_ahead` hands files to; one at a time.
class DeflateAhead {
public:
    DeflateAhead(std::filesystem::path scratch, int level);
    DeflateAhead(const DeflateAhead&) = delete;
    DeflateAhead& operator=(const DeflateAhead&) = delete;
    ~DeflateAhead();

    // Queues a file that will not change any more.
    void submit(const std::filesystem::path& file);
    // Waits until every queued file is done.
    void finish();
    // The result for the file with this status, when one was made from the
    // same file (device and inode) at the same size and modification time.
    const DeflatedFile* find(const struct stat& info) const;
    int level() const { return level_; }

private:
    void run();
    void deflate_one(const std::filesystem::path& file, RawDeflate& deflate);

    std::filesystem::path scratch_;
    int level_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::filesystem::path> queue_;
    bool busy_ = false;     // a file is being deflated
    bool closing_ = false;  // the thread is to end
    std::deque<DeflatedFile> done_;  // stays in place as it grows
    std::uint64_t count_ = 0;  // names the result files
    DeflateAhead* previous_;
    std::thread thread_;
};

// Hands a finished file to the current DeflateAhead, if there is one.
void offer_for_deflate_ahead(const std::filesystem::path& file);

}  // namespace utils
