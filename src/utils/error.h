#pragma once
// Failures of the exporter. Every failure is an exception carrying the message
// that the operator sees; only the export session catches them. `kind()` names
// the failure on the last line of the trace.
#include <stdexcept>
#include <string>

namespace utils {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    virtual const char* kind() const noexcept { return "ExportError"; }
};

// A value or input that breaks a rule of the format it should follow.
class ValueError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "ValueError"; }
};

// A value of a kind the JSON line writer cannot encode.
class TypeError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "TypeError"; }
};

// A failure of the file system or another operating-system call.
class OSError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "OSError"; }
};

// A failure reported by the database server or the client library.
class DatabaseError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "DatabaseError"; }
};

// A missing entry of a map-like input (a settings key, a licence field).
class KeyError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "KeyError"; }
};

// Standard input ended while a question was waiting for its answer.
class EOFError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "EOFError"; }
};

// Raises an OSError for the current errno: "{what}: {strerror}".
[[noreturn]] void throw_errno(const std::string& what);

}  // namespace utils
