/*
 * Entry point: passes the arguments to runSonaro and exits with its result.
 */
#include "app/SonaroApplication.h"

int main(int argc, char** argv) { return runSonaro(argc, argv); }
