/*
 * Hands the command line to simulate_main and returns its exit status.
 */
#include "simulate/simulate_cli.h"

int main(int argc, char** argv) { return morvel::simulate::simulate_main(argc, argv); }
