#pragma once
// Where the watch's jitter comes from. Passed in, so that tests draw a known sequence and a
// simulation with a fixed seed runs the same every time.

#include <cstdint>
#include <random>

namespace tamsel::watch {

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // A number in [0, 1).
    virtual double Next() = 0;
};

// A Mersenne twister: seeded from the system's entropy in the program, from a number in tests.
class SeededRandom final : public RandomSource {
  public:
    SeededRandom();
    explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
    double Next() override;

  private:
    std::mt19937_64 engine_;
};

}  // namespace tamsel::watch
