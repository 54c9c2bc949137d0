/*
 * Hands the process entry point over to app_main::main, exit code included.
 */
#include "main/main.h"

int main(int argc, char** argv) {
    return app_main::main(argc, argv);
}
