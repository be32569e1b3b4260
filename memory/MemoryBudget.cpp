#include "memory/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

// Left to the rest of the program under a limit: the window, its fonts and images, the sort's threads'
// stacks. An estimate with room to spare, not a measure.
constexpr std::uint64_t kMarginBytes = std::uint64_t{64} * 1024 * 1024;

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A limit file's value; none when it is missing, unreadable or says "max".
std::optional<std::uint64_t> limitIn(const std::string& path) {
    std::ifstream in(path);
    std::uint64_t value = 0;
    if (!(in >> value)) return std::nullopt;
    return value;
}

// What a limit leaves once `used` and the margin are taken off.
std::uint64_t leftUnder(std::uint64_t limit, std::uint64_t used) {
    return limit > used + kMarginBytes ? limit - used - kMarginBytes : 0;
}

bool listsMemoryController(const std::string& controllers) {
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');) {
        if (name == "memory") return true;
    }
    return false;
}

}  // namespace

std::optional<std::uint64_t> cgroupMemoryLimit(const std::string& selfCgroup, const std::string& root) {
    std::optional<std::uint64_t> lowest;
    // Each group's limit file, from the process's own up to the root of its mount. Inside a control
    // group namespace the path is "/" and the mount's root is the process's own group.
    const auto takeLimitsUpFrom = [&](std::string path, const std::string& mount, const std::string& file) {
        if (path == "/") path.clear();
        for (;;) {
            std::string limitFile = mount;
            limitFile.append(path).append("/").append(file);
            const auto limit = limitIn(limitFile);
            if (limit && (!lowest || *limit < *lowest)) lowest = limit;
            if (path.empty()) return;
            path.erase(path.rfind('/'));
        }
    };
    std::istringstream lines(selfCgroup);
    // Lines of "hierarchy:controllers:path"; version 2's has no controllers, and is mounted at the root
    // itself or, beside version 1's, at "unified".
    for (std::string line; std::getline(lines, line);) {
        const auto first = line.find(':');
        const auto second = line.find(':', first == std::string::npos ? first : first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers.empty()) {
            takeLimitsUpFrom(path, root, "memory.max");
            takeLimitsUpFrom(path, root + "/unified", "memory.max");
        } else if (listsMemoryController(controllers)) {
            takeLimitsUpFrom(path, root + "/memory", "memory.limit_in_bytes");
        }
    }
    return lowest;
}

std::size_t memoryBudgetBytes(const ControlGroupFiles& groups) {
    const long page = ::sysconf(_SC_PAGESIZE);
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    std::uint64_t budget = page > 0 && pages > 0 ? static_cast<std::uint64_t>(page) * pages / 2
                                                 : std::numeric_limits<std::uint64_t>::max();
    // The process's own mapped and resident pages, as the kernel counts them against the two limits.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t mappedPages = 0;
    std::uint64_t residentPages = 0;
    statm >> mappedPages >> residentPages;
    const auto pageBytes = static_cast<std::uint64_t>(std::max(page, 1L));
    rlimit addressSpace{};
    if (::getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY)
        budget = std::min(budget, leftUnder(addressSpace.rlim_cur, mappedPages * pageBytes));
    if (const auto limit = cgroupMemoryLimit(fileText(groups.selfCgroup), groups.root))
        budget = std::min(budget, leftUnder(*limit, residentPages * pageBytes));
    return static_cast<std::size_t>(std::min<std::uint64_t>(budget, std::numeric_limits<std::size_t>::max()));
}
