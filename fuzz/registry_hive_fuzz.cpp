// Any bytes as the registry hive file, through every read of the registry-access class: nothing
// may crash or hang, no read may change the file, the listings must agree with the reads, and
// a hive that parses must read back the same (its comments too) after being written out in the
// hive's own form.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFiles.h"
#include "core/platform/HiveContents.h"
#include "core/util/RegistryAccess.h"

using namespace tamsel;
using platform::HiveContents;
using util::RegistryAccess;

namespace {

class NoEvents final : public platform::EventLoop {
  public:
    void ProcessPendingEvents() override {}
    void WaitForWake(std::chrono::milliseconds) override {}
    void Wake() override {}
};

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Every read of one key, checked against its listing; then the same for its subkeys.
void ReadTree(const RegistryAccess& registry, const std::string& path, int depth, int& budget) {
    if (--budget < 0 || depth > 8) {
        return;
    }
    Check(registry.Exists(path) && registry.FlushKey(path) && registry.OpenKey(path));
    std::vector<text::Text> names;
    std::vector<text::ByteSet> data;
    std::vector<int> types;
    const int count = registry.ListValues(path, names, data, types);
    Check(count >= 0 && std::size_t(count) == names.size() && names.size() == data.size() &&
          data.size() == types.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        int type = -12345;
        Check(registry.ReadValue(path, names[i], type) == data[i] && type == types[i]);
        Check(registry.Exists(path, names[i]) == (data[i].size() <= RegistryAccess::kNameBuffer));
        const text::Text description = registry.DescribeValueType(path, names[i]);
        Check(description.empty() || description.ends_with(std::to_string(types[i])));
        registry.ReadNumber(path, names[i]);
        registry.ReadString(path, names[i]);
        registry.ReadExpandString(path, names[i]);
        registry.ReadMultiString(path, names[i]);
        registry.ReadBinary(path, names[i]);
    }
    registry.DescribeValueType(path, "");
    const int subkeys = registry.ListSubKeys(path, names);
    Check(subkeys >= 0 && std::size_t(subkeys) == names.size());
    // A root's path ends in its backslash already.
    const std::string below = depth == 0 ? path : path + "\\";
    for (const text::Text& name : names) {
        ReadTree(registry, below + name, depth + 1, budget);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The text form: what parses is written out and reads back the same, comments included,
    // with no line left unread.
    if (const auto contents = HiveContents::Parse(bytes)) {
        const std::string formatted = contents->Format();
        std::size_t dropped = 1;
        const auto again = HiveContents::Parse(formatted, &dropped);
        Check(again.has_value() && *again == *contents && again->Format() == formatted &&
              dropped == 0);
    }

    // The reads of the class over the file.
    const fuzz::WorkDirectory work("tamsel-registry-fuzz");
    const std::filesystem::path hive = work.path() / "registry.reg";
    fuzz::WriteFile(hive, bytes);
    NoEvents events;
    const RegistryAccess registry(hive, events);
    int budget = 64;
    for (const char* root :
         {"HKEY_CLASSES_ROOT\\", "HKEY_CURRENT_USER\\", "HKEY_LOCAL_MACHINE\\", "HKEY_USERS\\"}) {
        if (registry.Exists(root)) {
            ReadTree(registry, root, 0, budget);
        }
    }
    // Paths that are refused before the hive is read, whatever it holds.
    for (const char* path : {"hkey_users\\a", "HKEY_USERS", "HKEY_USERS\\\\a", "\\"}) {
        std::vector<text::Text> names;
        Check(registry.ListSubKeys(path, names) == -1 && !registry.Exists(path));
    }
    Check(fuzz::ReadFile(hive) == bytes);  // no read writes
    return 0;
}
