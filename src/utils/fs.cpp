/*
 * Wraps POSIX file descriptors and temporary folders in owners whose failures raise OSError naming
 * the quoted path. Creating and writing check for a requested stop first, but reading does not.
 * The whole-file helpers build on File: they open, loop over reads or writes, and close explicitly
 * so that close errors are reported.
 */
#include "utils/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "utils/error.h"
#include "utils/stop.h"

namespace utils {

File File::open_read(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw_errno("Cannot open " + quoted(path));
    return File(fd, path);
}

File File::create(const std::filesystem::path& path, unsigned mode) {
    throw_if_stopped();
    // O_TRUNC empties an existing file. `mode` applies only when the file is new, and the umask
    // still narrows it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw_errno("Cannot create " + quoted(path));
    return File(fd, path);
}

File File::create_temp_beside(const std::filesystem::path& path) {
    throw_if_stopped();
    // mkostemp replaces the six X's in place, so the name is built in a writable, zero-terminated
    // buffer and the final name is read back from it.
    std::string pattern = path.string() + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) throw_errno("Cannot create a temporary file beside " + quoted(path));
    return File(fd, buf.data());
}

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

// The self check keeps a self-move from closing the descriptor it goes on holding.
File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t File::read(void* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw_errno("Cannot read " + quoted(path_));
    }
}

std::size_t File::read_up_to(void* buffer, std::size_t size) {
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        std::size_t n = read(p + got, size - got);
        // A short read is not the end of the file, so only a zero return stops early; reading 16
        // bytes from a 10-byte file returns 10.
        if (n == 0) break;
        got += n;
    }
    return got;
}

void File::read_exact(void* buffer, std::size_t size) {
    if (read_up_to(buffer, size) < size) throw OSError("Unexpected end of file " + quoted(path_));
}

void File::write(const void* data, std::size_t size) {
    throw_if_stopped();
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may take only part of the buffer, so the pointer and the remaining size advance by
        // n until everything is written; EINTR retries.
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno("Cannot write " + quoted(path_));
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void File::set_mode(unsigned mode) {
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) throw_errno("Cannot set the rights of " + quoted(path_));
}

void File::close() {
    if (fd_ < 0) return;
    int fd = fd_;
    // fd_ is cleared before closing, so a failing close is not repeated by the destructor on a
    // descriptor number that may already be reused.
    fd_ = -1;
    if (::close(fd) != 0) throw_errno("Cannot close " + quoted(path_));
}

std::uint64_t File::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw_errno("Cannot stat " + quoted(path_));
    return static_cast<std::uint64_t>(st.st_size);
}

TempDir::TempDir(std::string_view prefix) {
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    // Falls back to /tmp when the temporary directory cannot be determined.
    if (ec) base = "/tmp";
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) throw_errno("Cannot create a temporary folder in " + quoted(base));
    path_ = buf.data();
}

TempDir::~TempDir() { remove(); }

bool TempDir::remove() noexcept {
    if (path_.empty()) return true;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    struct stat info {};
    // Errors of remove_all are ignored, and success is judged by lstat finding nothing left. path_
    // is cleared either way, so a second call returns true.
    bool gone = ::lstat(path_.c_str(), &info) != 0 && errno == ENOENT;
    path_.clear();
    return gone;
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string read_file(const std::filesystem::path& path) {
    File f = File::open_read(path);
    std::string out;
    char buf[65536];
    while (std::size_t n = f.read(buf, sizeof buf)) out.append(buf, n);
    return out;
}

void write_file(const std::filesystem::path& path, std::string_view content, unsigned mode) {
    File f = File::create(path, mode);
    f.write(content);
    // Closed explicitly so a close failure throws here instead of being lost in the destructor.
    f.close();
}

void write_file_with_rights(const std::filesystem::path& path, std::string_view content, unsigned mode) {
    // The file is created with at most owner read and write, so no wider rights exist while
    // content is written. set_mode then applies `mode` exactly, also to a file that already
    // existed.
    File f = File::create(path, mode & 0600);
    f.set_mode(mode);
    f.write(content);
    f.close();
}

}  // namespace utils
