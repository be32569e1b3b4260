#pragma once

#include <cstdint>

// This process's memory as the kernel counts it, in bytes. The benchmarks report what a command
// holds and the most it needed on the way, not what the allocator asked for.
std::uint64_t residentBytes();
std::uint64_t peakResidentBytes();

// Starts the peak count again from the current resident size, so that each benchmark reports its
// own peak, not that of the benchmarks before it.
void resetPeakResident();
