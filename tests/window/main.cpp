/*
 * Passes the command line to runWindowTests and exits with its result.
 */
#include "WindowTestRun.h"

int main(int argc, char* argv[]) { return runWindowTests(argc, argv); }
