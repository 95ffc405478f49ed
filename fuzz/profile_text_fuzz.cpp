// Any bytes as an INI text, edited with a section, key and value taken from the input: an
// accepted write reads back, and a second key of the same section keeps its value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings/ProfileText.h"

using namespace tamsel;
using namespace tamsel::settings;

namespace {

// Takes a piece of up to `limit` bytes (its length from the next input byte) off the front.
std::string_view Take(std::string_view& input, std::size_t limit) {
    if (input.empty()) {
        return {};
    }
    const std::size_t length =
        std::min<std::size_t>(std::uint8_t(input[0]) % limit, input.size() - 1);
    const std::string_view piece = input.substr(1, length);
    input.remove_prefix(1 + length);
    return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view section = Take(input, 12);
    const std::string_view key = Take(input, 12);
    const std::string_view otherKey = Take(input, 12);
    const std::string_view value = Take(input, 24);

    ProfileText profile{std::string(input)};
    const auto otherBefore = profile.Get(section, otherKey);
    const bool accepted = profile.Set(section, key, value);
    if (accepted != (CheckProfileEntry(section, key, value) == ProfileNameError::None)) {
        __builtin_trap();
    }
    if (!accepted) {
        if (profile.bytes() != input) {
            __builtin_trap();
        }
        return 0;
    }
    // The value reads back as it would from a file holding nothing else.
    ProfileText clean;
    clean.Set(section, key, value);
    const auto written = profile.Get(section, key);
    if (!written || written != clean.Get(section, key)) {
        __builtin_trap();
    }
    if (!text::EqualsIgnoreCase(TrimProfileBlanks(key), TrimProfileBlanks(otherKey)) &&
        profile.Get(section, otherKey) != otherBefore) {
        __builtin_trap();
    }
    return 0;
}
