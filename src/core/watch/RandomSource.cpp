#include "core/watch/RandomSource.h"

namespace tamsel::watch {

SeededRandom::SeededRandom() {
    std::random_device entropy;
    engine_.seed((std::uint64_t(entropy()) << 32) | entropy());
}

double SeededRandom::Next() {
    // The top 53 bits as a fraction: never 1.0, which a real distribution can round up to.
    return double(engine_() >> 11) * 0x1.0p-53;
}

}  // namespace tamsel::watch
