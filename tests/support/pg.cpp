/*
 * Gives each test its own PostgreSQL database, copied from a template database. Connection details
 * come from the key=value file named by QRV_TEST_PG_CONF. The admin parameters connect to the
 * "postgres" database to create and drop the test database. params_ differs from them only in the
 * database name. exec_all runs any SQL text and throws when PostgreSQL reports an error.
 */
#include "support/pg.h"

#include <atomic>
#include <fstream>
#include <map>
#include <stdexcept>
#include <unistd.h>

#include "support/process.h"
#include "utils/fs.h"

namespace test {
namespace {

std::map<std::string, std::string> read_conf() {
    std::string path = env_or("QRV_TEST_PG_CONF", "");
    std::ifstream in(path);
    // An unset variable gives an empty path, which fails to open and lands here.
    if (!in) throw std::runtime_error("test database server not configured (QRV_TEST_PG_CONF='" + path + "')");
    std::map<std::string, std::string> conf;
    for (std::string line; std::getline(in, line);) {
        auto eq = line.find('=');
        // Lines without "=" are ignored; if a key repeats, the last value wins, and the value
        // keeps everything after the first "=".
        if (eq != std::string::npos) conf[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return conf;
}

void exec_all(const utils::ConnectionParams& params, const std::string& sql) {
    // Several statements in one text need the simple query protocol.
    auto conn = utils::Connection::open(params);
    // PQexec is used because the extended protocol accepts only one statement per call.
    PGresult* raw = PQexec(conn.get(), sql.c_str());
    // The wrapper takes ownership of the result, so it is freed even when the throw below happens.
    utils::Result result(raw);
    auto status = PQresultStatus(raw);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error(std::string("SQL failed: ") + PQresultErrorMessage(raw));
    }
}

}  // namespace

TestDatabase::TestDatabase() {
    // The name joins the process id with a per-process counter, e.g. "t_4242_0" and then
    // "t_4242_1", so parallel test processes and several databases in one test do not collide.
    static std::atomic<int> counter{0};
    auto conf = read_conf();
    admin_ = {conf["user"], conf["password"], conf["host"], conf["port"], "postgres", 10};
    params_ = admin_;
    params_.dbname = "t_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    exec_all(admin_, "CREATE DATABASE " + utils::quote_ident(params_.dbname) + " TEMPLATE " +
                         utils::quote_ident(conf["template"]));
}

TestDatabase::~TestDatabase() {
    // A destructor must not throw, so a failed drop is ignored; WITH (FORCE) drops the database
    // even while connections to it are still open.
    try {
        exec_all(admin_, "DROP DATABASE IF EXISTS " + utils::quote_ident(params_.dbname) + " WITH (FORCE)");
    } catch (...) {
    }
}

void TestDatabase::exec(const std::string& sql) { exec_all(params_, sql); }

void TestDatabase::exec_file(const std::string& path) { exec_all(params_, utils::read_file(path)); }

}  // namespace test
