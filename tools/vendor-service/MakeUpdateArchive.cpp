// tamsel-make-update-archive: builds the update archive the vendor service serves, from files
// of the program, the same bytes on every build: entries in the order given, one fixed time,
// mode 0644, deflated. (A length of 0 takes the whole file.)
//
//   tamsel-make-update-archive OUT.zip NAME=FILE...
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace {

// 2024-01-01 00:00:00, read as UTC so the stored DOS time does not depend on the zone.
constexpr std::time_t kEntryTime = 1704067200;

bool AddEntry(zip_t* archive, const std::string& name, const std::string& file) {
    zip_source_t* source = zip_source_file(archive, file.c_str(), 0, 0);
    if (source == nullptr) {
        return false;
    }
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    return zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 9) == 0 &&
           zip_file_set_mtime(archive, entry, kEntryTime, 0) == 0 &&
           zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX,
                                            zip_uint32_t{0100644} << 16) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tamsel-make-update-archive OUT.zip NAME=FILE...\n");
        return 2;
    }
    setenv("TZ", "UTC0", 1);
    tzset();
    const std::string out = argv[1];
    std::remove(out.c_str());
    int error = 0;
    zip_t* archive = zip_open(out.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (archive == nullptr) {
        std::fprintf(stderr, "make-update-archive: cannot create %s\n", out.c_str());
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string_view pair = argv[i];
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos ||
            !AddEntry(archive, std::string(pair.substr(0, equals)),
                      std::string(pair.substr(equals + 1)))) {
            std::fprintf(stderr, "make-update-archive: cannot add %s: %s\n", argv[i],
                         zip_strerror(archive));
            zip_discard(archive);
            return 1;
        }
    }
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "make-update-archive: cannot write %s: %s\n", out.c_str(),
                     zip_strerror(archive));
        zip_discard(archive);
        return 1;
    }
    return 0;
}
