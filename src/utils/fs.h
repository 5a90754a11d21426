#pragma once
// File-system helpers: small owners of one resource each, and the errors they
// raise name the path that failed.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace utils {

// Owns one open file descriptor; closes it on destruction. Reads and writes
// raise OSError naming the path. Once a stop is requested (utils/stop.h),
// creating and writing raise Interrupted instead.
class File {
public:
    // Opens for reading.
    static File open_read(const std::filesystem::path& path);
    // Creates or empties a file for writing with the given rights (before umask).
    static File create(const std::filesystem::path& path, unsigned mode = 0666);
    // Creates a new file with owner-only rights and a unique name "{path}.XXXXXX"
    // beside `path`, for writing a file whole before renaming it into place.
    static File create_temp_beside(const std::filesystem::path& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Reads up to `size` bytes; 0 means end of file.
    std::size_t read(void* buffer, std::size_t size);
    // Reads until `size` bytes or the end of the file; returns the count read.
    std::size_t read_up_to(void* buffer, std::size_t size);
    // Reads exactly `size` bytes or fails.
    void read_exact(void* buffer, std::size_t size);
    void write(const void* data, std::size_t size);
    void write(std::string_view text) { write(text.data(), text.size()); }
    // Sets the file's rights exactly, whatever the umask.
    void set_mode(unsigned mode);
    // Flushes to the file; errors of a full disk surface here at the latest.
    void close();
    std::uint64_t size() const;
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

private:
    File(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

// Owns a fresh folder with owner-only rights in the system's temporary
// directory; removes it with everything in it on destruction or `remove()`.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "qrv-");
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }
    // Removes the folder now; does nothing when it is already gone. True when
    // nothing of it is left.
    bool remove() noexcept;
    // Keeps the folder on destruction.
    void release() noexcept { path_.clear(); }

private:
    std::filesystem::path path_;
};

// The path in apostrophes, as failure messages name files.
std::string quoted(const std::filesystem::path& path);

// Reads a whole file as bytes.
std::string read_file(const std::filesystem::path& path);
// Creates or empties a file and writes `content`.
void write_file(const std::filesystem::path& path, std::string_view content, unsigned mode = 0666);
// Like write_file, but the file ends with exactly the rights `mode`, whatever
// the umask and whatever rights an existing file had.
void write_file_with_rights(const std::filesystem::path& path, std::string_view content, unsigned mode);

}  // namespace utils
