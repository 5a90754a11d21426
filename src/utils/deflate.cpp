/*
 * Compresses bytes as raw deflate through ISA-L and computes their CRC-32; DeflateAhead does this
 * on a worker thread for each DeflatedOutput. A writer's `write` and `close` queue pieces under
 * `mutex_`. `run` takes pieces in order and deflates each stream into its own scratch file, and
 * `done_` then records every stream that ended cleanly. `changed_` wakes both sides: feeders
 * blocked by the byte limit, `finish`, and the worker. The expected order is: construct a
 * DeflateAhead, open outputs, write and close them, then call `finish`, `throw_if_failed` and
 * `find`.
 */
#include "utils/deflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "utils/error.h"
#include "utils/fs.h"

namespace utils {
namespace {

// Levels outside 0 to 3 throw; the constructor calls this only to check the level.
std::size_t level_buffer_size(int level) {
    switch (level) {
        case 0: return ISAL_DEF_LVL0_DEFAULT;
        case 1: return ISAL_DEF_LVL1_DEFAULT;
        case 2: return ISAL_DEF_LVL2_DEFAULT;
        case 3: return ISAL_DEF_LVL3_DEFAULT;
        default: throw ValueError("Invalid deflate level: " + std::to_string(level));
    }
}

// Output room added per `isal_deflate` call: 64 KiB.
constexpr std::size_t OUTPUT_STEP = 1 << 16;
// Plain bytes that may wait for the thread, and emptied buffers kept for reuse.
constexpr std::size_t MAX_QUEUED_BYTES = 4 << 20;
constexpr std::size_t MAX_SPARE_BUFFERS = 16;

// The innermost live DeflateAhead. Each constructor saves the previous one and the destructor
// restores it, so they nest like a stack. This pointer is not guarded by `mutex_`.
DeflateAhead* current_deflate_ahead = nullptr;

}  // namespace

std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size) {
    // ISA-L's CRC takes and returns the value with the standard pre- and
    // post-inversion already applied, so a first call starts from 0.
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size);
}

RawDeflate::RawDeflate(int level)
    : stream_(std::make_unique<isal_zstream>()), level_buffer_(level_buffer_size(level)), level_(level) {
    reset();
}

RawDeflate::~RawDeflate() = default;

// `isal_deflate_init` clears the stream, so the level, buffer and flags must be set after it.
// IGZIP_DEFLATE writes no header or trailer.
void RawDeflate::reset() {
    isal_deflate_init(stream_.get());
    stream_->level = static_cast<std::uint32_t>(level_);
    // An empty level buffer is passed as null, not as a pointer to nothing.
    stream_->level_buf = level_buffer_.empty() ? nullptr : level_buffer_.data();
    stream_->level_buf_size = static_cast<std::uint32_t>(level_buffer_.size());
    stream_->gzip_flag = IGZIP_DEFLATE;
    stream_->flush = NO_FLUSH;
}

void RawDeflate::feed(const void* data, std::size_t size, bool last, std::vector<unsigned char>& out) {
    auto* in = static_cast<const unsigned char*>(data);
    // A call with no bytes and `last` set still runs once, to write the stream's end; no bytes
    // without `last` does nothing.
    while (size > 0 || last) {
        // ISA-L counts input in 32 bits; larger pieces go in several steps.
        auto step = static_cast<std::uint32_t>(std::min<std::size_t>(size, 1u << 30));
        stream_->next_in = const_cast<unsigned char*>(in);
        stream_->avail_in = step;
        // Only the final step of the last piece ends the stream. For example, 2.5 GiB goes in as
        // steps of 1, 1 and 0.5 GiB, and only the third step is marked as the end.
        stream_->end_of_stream = last && step == size ? 1 : 0;
        // Each round adds 64 KiB of room and trims what was not used. It repeats while input is
        // left or the end has not yet been fully written.
        do {
            std::size_t used = out.size();
            out.resize(used + OUTPUT_STEP);
            stream_->next_out = out.data() + used;
            stream_->avail_out = static_cast<std::uint32_t>(OUTPUT_STEP);
            int rc = isal_deflate(stream_.get());
            out.resize(out.size() - stream_->avail_out);
            if (rc != COMP_OK) throw ValueError("Deflate failed with code " + std::to_string(rc));
        } while (stream_->avail_in > 0 ||
                 (stream_->end_of_stream && stream_->internal_state.state != ZSTATE_END));
        in += step;
        size -= step;
        // This break is needed because, with `last` set and nothing left, the loop condition would
        // stay true.
        if (size == 0) break;
    }
}

FileIdentity FileIdentity::of(const struct stat& info) {
    return {info.st_dev, info.st_ino, static_cast<std::uint64_t>(info.st_size), info.st_mtim};
}

struct DeflateAhead::Piece {
    std::uint64_t stream = 0;
    std::string bytes;
    bool last = false;       // the stream ends after these bytes
    bool abandoned = false;  // the stream ends unfinished
    FileIdentity stand_in;   // with `last`
};

// The state of one output on the thread.
struct DeflateAhead::Stream {
    std::unique_ptr<RawDeflate> deflate;
    std::optional<File> out;
    DeflatedFile result;
    bool failed = false;
};

// The level is checked before the folder is made. `mkdir` fails if the folder already exists, so
// `scratch` must be a new path.
DeflateAhead::DeflateAhead(std::filesystem::path scratch, int level)
    : scratch_(std::move(scratch)), level_(level), previous_(current_deflate_ahead) {
    level_buffer_size(level);  // checks the level
    if (::mkdir(scratch_.c_str(), 0700) != 0) throw_errno("Cannot create the folder " + quoted(scratch_));
    thread_ = std::thread([this] { run(); });
    current_deflate_ahead = this;
}

// Queued pieces are dropped unprocessed, so `finish` must come first if they are to be deflated.
// Removing the folder deletes every result, so no DeflatedFile path is valid after this.
DeflateAhead::~DeflateAhead() {
    current_deflate_ahead = previous_;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    thread_.join();
    std::error_code ec;
    std::filesystem::remove_all(scratch_, ec);
}

void DeflateAhead::finish() {
    std::unique_lock lock(mutex_);
    // `busy_` is set under the lock when a piece is taken, so a piece that has been taken but not
    // yet deflated still holds this wait.
    changed_.wait(lock, [this] { return (queue_.empty() && !busy_) || closing_; });
}

void DeflateAhead::throw_if_failed() const {
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) throw OSError(failure_);
    // An abandoned output never clears `open`, so it is reported here.
    for (const auto& output : outputs_) {
        if (output.open) throw OSError("The file " + quoted(output.stand_in) + " was not finished");
    }
}

const DeflatedFile* DeflateAhead::find(const struct stat& info) const {
    FileIdentity file = FileIdentity::of(info);
    std::lock_guard lock(mutex_);
    for (const auto& done : done_) {
        if (done.stand_in == file) return &done;
    }
    return nullptr;
}

std::uint64_t DeflateAhead::open_stream(const std::filesystem::path& stand_in) {
    std::lock_guard lock(mutex_);
    outputs_.push_back({stand_in, true});
    // Stream numbers start at 1; `outputs_` is indexed by number minus 1.
    return outputs_.size();
}

void DeflateAhead::feed(std::uint64_t stream, std::string& bytes, bool last, const FileIdentity& stand_in) {
    std::unique_lock lock(mutex_);
    // The limit is checked before the piece is added, so one piece may go past it. With 3 MiB
    // queued, a 2 MiB piece is accepted and 5 MiB are queued.
    changed_.wait(lock, [this] { return queued_bytes_ < MAX_QUEUED_BYTES || closing_; });
    Piece piece{stream, {}, last, false, stand_in};
    piece.bytes.swap(bytes);
    queued_bytes_ += piece.bytes.size();
    // The writer gets a buffer that holds as much as it gave, so that
    // filling it again does not grow it step by step.
    if (!spare_.empty()) {
        bytes.swap(spare_.back());
        spare_.pop_back();
    }
    if (bytes.capacity() < piece.bytes.size()) {
        std::string fresh;
        fresh.reserve(piece.bytes.size());  // exactly this much: `bytes.reserve` might double
        bytes.swap(fresh);
    }
    // Marked as ended when queued, not when deflated.
    if (last) outputs_[stream - 1].open = false;
    queue_.push_back(std::move(piece));
    changed_.notify_all();
}

void DeflateAhead::abandon(std::uint64_t stream) {
    std::lock_guard lock(mutex_);
    Piece piece;
    piece.stream = stream;
    piece.abandoned = true;
    queue_.push_back(std::move(piece));
    changed_.notify_all();
}

void DeflateAhead::run() {
    std::map<std::uint64_t, Stream> streams;
    std::vector<unsigned char> compressed;
    for (;;) {
        Piece piece;
        {
            std::unique_lock lock(mutex_);
            // Clearing `busy_` and notifying each round wakes `finish` and any feeder waiting for
            // room.
            busy_ = false;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            if (closing_) return;
            piece = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
        }
        // The first piece of a stream creates its state here.
        Stream& stream = streams[piece.stream];
        // After a failure, the stream's later pieces are skipped but still counted out and
        // recycled.
        if (!stream.failed && !piece.abandoned) {
            try {
                deflate_piece(piece.stream, stream, piece, compressed);
            } catch (const std::exception& e) {
                stream.failed = true;
                std::lock_guard lock(mutex_);
                if (failure_.empty()) {
                    failure_ = "Cannot deflate the file " + quoted(outputs_[piece.stream - 1].stand_in) + ": " + e.what();
                }
            }
        }
        bool ended = piece.last || piece.abandoned;
        {
            std::lock_guard lock(mutex_);
            // Bytes are counted out only after deflating, so the limit also covers the piece in
            // work.
            queued_bytes_ -= piece.bytes.size();
            // `clear` keeps the capacity, which is what makes the buffer worth reusing.
            if (spare_.size() < MAX_SPARE_BUFFERS) {
                piece.bytes.clear();
                spare_.push_back(std::move(piece.bytes));
            }
            if (ended && !stream.failed && !piece.abandoned) done_.push_back(std::move(stream.result));
        }
        // An unfinished result stays in the scratch folder until it goes.
        if (ended) streams.erase(piece.stream);
    }
}

void DeflateAhead::deflate_piece(std::uint64_t number, Stream& stream, const Piece& piece,
                                 std::vector<unsigned char>& compressed) {
    if (!stream.deflate) {
        stream.deflate = std::make_unique<RawDeflate>(level_);
        stream.result.compressed = scratch_ / (std::to_string(number) + ".deflate");
        stream.out.emplace(File::create(stream.result.compressed, 0600));
    }
    // The CRC is of the plain bytes, continued from 0 on the first piece.
    stream.result.crc = crc32(stream.result.crc, piece.bytes.data(), piece.bytes.size());
    stream.result.size += piece.bytes.size();
    compressed.clear();
    stream.deflate->feed(piece.bytes.data(), piece.bytes.size(), piece.last, compressed);
    stream.out->write(compressed.data(), compressed.size());
    stream.result.compressed_size += compressed.size();
    if (piece.last) {
        stream.out->close();
        stream.result.stand_in = piece.stand_in;
    }
}

std::unique_ptr<DeflatedOutput> DeflatedOutput::open(const std::filesystem::path& stand_in) {
    if (current_deflate_ahead == nullptr) return nullptr;
    std::uint64_t stream = current_deflate_ahead->open_stream(stand_in);
    return std::unique_ptr<DeflatedOutput>(new DeflatedOutput(*current_deflate_ahead, stream));
}

// This also covers a `close` that threw before queuing its last piece.
DeflatedOutput::~DeflatedOutput() {
    if (!closed_) owner_.abandon(stream_);
}

void DeflatedOutput::write(std::string& bytes) {
    // An empty piece without `last` would have no effect, so it is not queued.
    if (!bytes.empty()) owner_.feed(stream_, bytes, false, {});
}

void DeflatedOutput::close(const File& stand_in) {
    if (::futimens(stand_in.fd(), nullptr) != 0) throw_errno("Cannot set the time of " + quoted(stand_in.path()));
    struct stat info {};
    if (::fstat(stand_in.fd(), &info) != 0) throw_errno("Cannot read the status of " + quoted(stand_in.path()));
    std::string none;
    owner_.feed(stream_, none, true, FileIdentity::of(info));
    closed_ = true;
}

}  // namespace utils
