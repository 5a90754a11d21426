#pragma once
// Expecting a failure and looking at its message.
#include <gtest/gtest.h>

#include <string>

namespace test {

// Runs `action`, expects it to raise `E` and returns the failure's message;
// another kind of failure propagates and fails the test.
template <class E, class F>
std::string failure_message(F&& action) {
    try {
        action();
    } catch (const E& e) {
        return e.what();
    }
    ADD_FAILURE() << "no failure was raised";
    return {};
}

}  // namespace test
