/*
 * Reads and resets the memory figures that Linux keeps for this process under /proc; a figure that
 * cannot be found comes back as 0.
 */
#include "ProcessMemory.h"

#include <fstream>
#include <string>

namespace {

// A "Name:   1234 kB" line of /proc/self/status.
std::uint64_t statusBytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string key;
    std::uint64_t kilobytes = 0;
    std::string rest;
    while (status >> key) {
        if (key == name + ":") {
            status >> kilobytes;
            return kilobytes * 1024;
        }
        // Skips the line's remainder, so that only the first word of each line is compared.
        std::getline(status, rest);
    }
    return 0;
}

}  // namespace

std::uint64_t residentBytes() { return statusBytes("VmRSS"); }

std::uint64_t peakResidentBytes() { return statusBytes("VmHWM"); }

void resetPeakResident() {
    // "5" resets the peak resident size (proc(5), clear_refs).
    std::ofstream("/proc/self/clear_refs") << "5";
}
