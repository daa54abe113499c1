/*
 * Passes the command line to morvel_main and exits with its status.
 */
#include "morvel.h"

int main(int argc, char** argv) { return morvel::cli::morvel_main(argc, argv); }
