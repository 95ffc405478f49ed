#pragma once
// The updater program the main program carries: the bytes of the built updater, put into the
// main program at build time (UpdaterImage.S.in), so writing it out needs no other file.

#include <cstdint>
#include <span>

extern "C" const std::uint8_t tamsel_updater_image_begin[];
extern "C" const std::uint8_t tamsel_updater_image_end[];

namespace tamsel::updater {

inline std::span<const std::uint8_t> UpdaterImage() {
    return {tamsel_updater_image_begin, tamsel_updater_image_end};
}

}  // namespace tamsel::updater
