#pragma once
// A fresh database per test, copied from the fixture template on the test
// run's throwaway server, and dropped afterwards.
#include <string>

#include "utils/db.h"

namespace test {

class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const utils::ConnectionParams& params() const { return params_; }
    // Runs SQL (several statements allowed) with write access.
    void exec(const std::string& sql);
    // Runs a file of SQL statements.
    void exec_file(const std::string& path);
    // A new connection to this database.
    utils::Connection connect() const { return utils::Connection::open(params_); }

private:
    utils::ConnectionParams admin_;
    utils::ConnectionParams params_;
};

}  // namespace test
