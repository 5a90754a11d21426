// Deflate levels against each other: compresses every file named on the
// command line at each ISA-L level and prints the input and output sizes, the
// time and the speed per level, for choosing the levels of the archives.
//   deflate-levels FILE...
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "utils/deflate.h"
#include "utils/fs.h"

int main(int argc, char** argv) {
    for (int level = 0; level <= 3; ++level) {
        utils::RawDeflate deflate(level);
        std::uint64_t in_bytes = 0;
        std::uint64_t out_bytes = 0;
        std::vector<unsigned char> piece(1 << 16);
        std::vector<unsigned char> out;
        auto start = std::chrono::steady_clock::now();
        for (int i = 1; i < argc; ++i) {
            utils::File file = utils::File::open_read(argv[i]);
            deflate.reset();
            for (;;) {
                std::size_t got = file.read(piece.data(), piece.size());
                out.clear();
                deflate.feed(piece.data(), got, got == 0, out);
                in_bytes += got;
                out_bytes += out.size();
                if (got == 0) break;
            }
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("level %d: %llu -> %llu bytes (%.1f %%), %.3f s, %.0f MB/s\n", level,
                    static_cast<unsigned long long>(in_bytes), static_cast<unsigned long long>(out_bytes),
                    in_bytes ? 100.0 * static_cast<double>(out_bytes) / static_cast<double>(in_bytes) : 0.0, seconds,
                    seconds > 0 ? static_cast<double>(in_bytes) / seconds / 1e6 : 0.0);
    }
    return 0;
}
