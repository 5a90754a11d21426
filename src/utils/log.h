#pragma once
// Named loggers for progress notes. No log output is configured: information
// notes are dropped, warnings and errors reach standard error as bare text.
#include <string>
#include <string_view>

namespace utils {

class Logger {
public:
    explicit Logger(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    // The child logger "{name}.{suffix}".
    Logger child(std::string_view suffix) const { return Logger(name_ + "." + std::string(suffix)); }

    void info(std::string_view) const {}
    void warning(std::string_view message) const;
    void error(std::string_view message) const;

private:
    std::string name_;
};

}  // namespace utils
