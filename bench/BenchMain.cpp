/*
 * Hands the command line to the shared benchmark runner and returns its result.
 */
#include "BenchSignal.h"

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
