#pragma once
// Named loggers for progress notes. No log output is configured: information
// notes are dropped, warnings and errors reach standard error as bare text.
// A logger may carry an observer that sees every note (tests use it); its
// children share the observer.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace utils {

// Prints one console line on standard output.
void say(std::string_view line = {});

class Logger {
public:
    using Observer = std::function<void(std::string_view logger, std::string_view message)>;

    explicit Logger(std::string name, Observer observer = {})
        : name_(std::move(name)), observer_(observer ? std::make_shared<Observer>(std::move(observer)) : nullptr) {}
    const std::string& name() const { return name_; }
    // The child logger "{name}.{suffix}".
    Logger child(std::string_view suffix) const {
        Logger c(name_ + "." + std::string(suffix));
        c.observer_ = observer_;
        return c;
    }

    void info(std::string_view message) const { observe(message); }
    void warning(std::string_view message) const;
    void error(std::string_view message) const { warning(message); }

private:
    void observe(std::string_view message) const {
        if (observer_) (*observer_)(name_, message);
    }
    std::string name_;
    std::shared_ptr<Observer> observer_;
};

}  // namespace utils
