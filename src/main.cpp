/*
 * Hands the process arguments to runApplication and returns its exit code.
 */
#include "src/run_application.h"

int main(int argc, char** argv) { return kelvora::runApplication(argc, argv); }
