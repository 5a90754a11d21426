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
#include <string>
#include <thread>
#include <vector>

struct isal_zstream;


namespace utils {

class File;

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

// What `stat` shows of a file that matters for telling whether it changed.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
    struct timespec mtime {};

    static FileIdentity of(const struct stat& info);
    friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
        return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec &&
               a.mtime.tv_nsec == b.mtime.tv_nsec;
    }
};

// A file deflated ahead of its archive: the raw deflate stream of `size`
// bytes in the file `compressed`, with their CRC-32, made for the empty
// stand-in `stand_in` as it was when its bytes were complete.
struct DeflatedFile {
    std::filesystem::path compressed;
    FileIdentity stand_in;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
};

// Deflates the files that `DeflatedOutput` writes on a thread of its own,
// piece by piece as they are written, so that archiving them later only
// copies bytes and the plain bytes never reach the disk. The results are
// files in `scratch` (created owner-only, removed with the object). At most
// a few MiB of plain bytes wait at any time; a writer that gets ahead waits.
// While it lives, the object is the current one that `DeflatedOutput` writes
// to; one at a time.
class DeflateAhead {
public:
    DeflateAhead(std::filesystem::path scratch, int level);
    DeflateAhead(const DeflateAhead&) = delete;
    DeflateAhead& operator=(const DeflateAhead&) = delete;
    ~DeflateAhead();

    // Waits until every piece written so far is deflated.
    void finish();
    // After `finish`: raises OSError naming the first file that could not be
    // deflated or was never finished; its stand-in must not be archived.
    void throw_if_failed() const;
    // The result for the stand-in with this status, when it is unchanged
    // since its bytes were complete.
    const DeflatedFile* find(const struct stat& info) const;

private:
    friend class DeflatedOutput;
    struct Piece;
    struct Stream;

    struct Output {
        std::filesystem::path stand_in;
        bool open;  // not yet ended
    };

    std::uint64_t open_stream(const std::filesystem::path& stand_in);
    void feed(std::uint64_t stream, std::string& bytes, bool last, const FileIdentity& stand_in);
    void abandon(std::uint64_t stream);
    void run();
    void deflate_piece(std::uint64_t number, Stream& stream, const Piece& piece, std::vector<unsigned char>& compressed);

    std::filesystem::path scratch_;
    int level_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> queue_;
    std::size_t queued_bytes_ = 0;
    std::vector<std::string> spare_;  // emptied piece buffers for reuse
    bool busy_ = false;     // a piece is being deflated
    bool closing_ = false;  // the thread is to end
    std::deque<DeflatedFile> done_;  // stays in place as it grows
    std::vector<Output> outputs_;  // by stream number - 1
    std::string failure_;  // the first one
    DeflateAhead* previous_;
    std::thread thread_;
};

// Writes one file for archiving only. When a DeflateAhead is current, the
// bytes go to it and the file itself stays an empty stand-in, whose entry
// gets the deflated bytes and the stand-in's name and modification time
// (set when the output is closed). A stand-in changed afterwards is archived
// as it is then.
class DeflatedOutput {
public:
    // Absent when no DeflateAhead is current; the caller writes the file.
    static std::unique_ptr<DeflatedOutput> open(const std::filesystem::path& stand_in);
    DeflatedOutput(const DeflatedOutput&) = delete;
    DeflatedOutput& operator=(const DeflatedOutput&) = delete;
    // An output dropped before `close` is recorded as never finished.
    ~DeflatedOutput();

    // Takes the bytes, leaving `bytes` empty (with room for more).
    void write(std::string& bytes);
    // Ends the bytes; the stand-in's modification time becomes now.
    void close(const File& stand_in);

private:
    DeflatedOutput(DeflateAhead& owner, std::uint64_t stream) : owner_(owner), stream_(stream) {}
    DeflateAhead& owner_;
    std::uint64_t stream_;
    bool closed_ = false;
};

}  // namespace utils
