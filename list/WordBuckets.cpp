/*
 * Turns the parts' byte counts into places by one running sum, in place.
 */
#include "list/WordBuckets.h"

void WordBuckets::dropFrom(std::size_t part) {
    for (std::size_t dropped = part; dropped < places_.size(); ++dropped) places_[dropped].fill(0);
}

std::size_t WordBuckets::startPlacing() {
    std::size_t place = 0;
    for (std::size_t byte = 0; byte < 256; ++byte) {
        starts_[byte] = place;
        for (auto& part : places_) {
            const std::size_t count = part[byte];
            // Counts 2 and 3 of the first byte become places 0 and 2.
            part[byte] = place;
            place += count;
        }
    }
    starts_[256] = place;
    return place;
}
