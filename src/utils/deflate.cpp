#include "utils/deflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <string>

#include "utils/error.h"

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

}  // namespace utils
