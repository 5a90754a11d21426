/*
 * A --version argument anywhere prints the version and returns 0 before the signal watcher starts;
 * otherwise the session's result becomes the exit status.
 */
#include <iostream>
#include <string_view>

#include "exporter/interrupt.h"
#include "exporter/session.h"
#include "exporter/version.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::cout << exporter::VERSION << std::endl;
            return 0;
        }
    }
    exporter::install_interrupt_cleanup();
    return exporter::run_session();
}
