#include "utils/deflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "utils/error.h"
#include "utils/fs.h"
#include "utils/stop.h"

namespace utils {
namespace {

std::size_t level_buffer_size(int level) {
    switch (level) {
        case 0: return ISAL_DEF_LVL0_DEFAULT;
        case 1: return ISAL_DEF_LVL1_DEFAULT;
        case 2: return ISAL_DEF_LVL2_DEFAULT;
        case 3: return ISAL_DEF_LVL3_DEFAULT;
        default: throw ValueError("Invalid deflate level: " + std::to_string(level));
    }
}

constexpr std::size_t OUTPUT_STEP = 1 << 16;
constexpr std::size_t READ_PIECE = 1 << 18;

DeflateAhead* current_deflate_ahead = nullptr;

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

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

void RawDeflate::reset() {
    isal_deflate_init(stream_.get());
    stream_->level = static_cast<std::uint32_t>(level_);
    stream_->level_buf = level_buffer_.empty() ? nullptr : level_buffer_.data();
    stream_->level_buf_size = static_cast<std::uint32_t>(level_buffer_.size());
    stream_->gzip_flag = IGZIP_DEFLATE;
    stream_->flush = NO_FLUSH;
}

void RawDeflate::feed(const void* data, std::size_t size, bool last, std::vector<unsigned char>& out) {
    auto* in = static_cast<const unsigned char*>(data);
    while (size > 0 || last) {
        // ISA-L counts input in 32 bits; larger pieces go in several steps.
        auto step = static_cast<std::uint32_t>(std::min<std::size_t>(size, 1u << 30));
        stream_->next_in = const_cast<unsigned char*>(in);
        stream_->avail_in = step;
        stream_->end_of_stream = last && step == size ? 1 : 0;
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
        if (size == 0) break;
    }
}

DeflateAhead::DeflateAhead(std::filesystem::path scratch, int level)
    : scratch_(std::move(scratch)), level_(level), previous_(current_deflate_ahead) {
    level_buffer_size(level);  // checks the level
    if (::mkdir(scratch_.c_str(), 0700) != 0) throw_errno("Cannot create the folder " + quoted(scratch_));
    thread_ = std::thread([this] { run(); });
    current_deflate_ahead = this;
}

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

void DeflateAhead::submit(const std::filesystem::path& file) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(file);
    }
    changed_.notify_all();
}

void DeflateAhead::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return (queue_.empty() && !busy_) || closing_; });
}

const DeflatedFile* DeflateAhead::find(const struct stat& info) const {
    std::lock_guard lock(mutex_);
    for (const auto& done : done_) {
        if (done.device == info.st_dev && done.inode == info.st_ino &&
            done.size == static_cast<std::uint64_t>(info.st_size) && same_time(done.mtime, info.st_mtim)) {
            return &done;
        }
    }
    return nullptr;
}

void DeflateAhead::run() {
    std::unique_ptr<RawDeflate> deflate;
    for (;;) {
        std::filesystem::path file;
        {
            std::unique_lock lock(mutex_);
            busy_ = false;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            if (closing_) return;
            file = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
        }
        try {
            if (!deflate) deflate = std::make_unique<RawDeflate>(level_);
            deflate->reset();
            deflate_one(file, *deflate);
        } catch (...) {
            // No result: the file is deflated when it is archived.
        }
    }
}

void DeflateAhead::deflate_one(const std::filesystem::path& file, RawDeflate& deflate) {
    File in = File::open_read(file);
    struct stat before {};
    if (::fstat(in.fd(), &before) != 0 || !S_ISREG(before.st_mode)) return;
    DeflatedFile result;
    {
        std::lock_guard lock(mutex_);
        result.compressed = scratch_ / (std::to_string(++count_) + ".deflate");
    }
    File out = File::create(result.compressed, 0600);
    std::vector<unsigned char> piece(READ_PIECE);
    std::vector<unsigned char> compressed;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (closing_) return;
        }
        std::size_t got = in.read(piece.data(), piece.size());
        result.crc = crc32(result.crc, piece.data(), got);
        result.size += got;
        compressed.clear();
        deflate.feed(piece.data(), got, got == 0, compressed);
        out.write(compressed.data(), compressed.size());
        result.compressed_size += compressed.size();
        if (got == 0) break;
    }
    out.close();
    struct stat after {};
    if (::fstat(in.fd(), &after) != 0 || after.st_size != before.st_size || !same_time(after.st_mtim, before.st_mtim) ||
        result.size != static_cast<std::uint64_t>(after.st_size)) {
        return;
    }
    result.device = after.st_dev;
    result.inode = after.st_ino;
    result.mtime = after.st_mtim;
    std::lock_guard lock(mutex_);
    done_.push_back(std::move(result));
}

void offer_for_deflate_ahead(const std::filesystem::path& file) {
    if (current_deflate_ahead != nullptr) current_deflate_ahead->submit(file);
}

}  // namespace utils
