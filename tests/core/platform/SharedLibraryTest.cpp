// Libraries opened while the program runs: a function found, a missing library or function
// reported with the loader's reason.
#include "core/platform/SharedLibrary.h"

#include <gtest/gtest.h>

namespace tamsel::platform {
namespace {

TEST(SharedLibraryTest, FindsAFunctionOfAnOpenedLibrary) {
    // libm.so.6 is the math library's soname on glibc systems, so the open is expected to succeed
    // there.
    SharedLibrary library = SharedLibrary::Open("libm.so.6");
    ASSERT_TRUE(library.loaded()) << library.problem();
    using Cosine = double (*)(double);
    // The symbol address is cast to cos's exact signature; calling through any other type would be
    // undefined.
    const auto cosine = reinterpret_cast<Cosine>(library.Function("cos"));
    ASSERT_NE(cosine, nullptr) << library.problem();
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    // A successful open and lookup leave problem empty.
    EXPECT_TRUE(library.problem().empty());
}

TEST(SharedLibraryTest, AMissingLibraryIsReportedByName) {
    SharedLibrary library = SharedLibrary::Open("libtamsel-absent.so.7");
    EXPECT_FALSE(library.loaded());
    EXPECT_NE(library.problem().find("libtamsel-absent.so.7"), std::string::npos)
        << library.problem();
    // Looking up a function in a library that never loaded returns null.
    EXPECT_EQ(library.Function("cos"), nullptr);
}

TEST(SharedLibraryTest, AMissingFunctionIsReportedByName) {
    SharedLibrary library = SharedLibrary::Open("libm.so.6");
    ASSERT_TRUE(library.loaded()) << library.problem();
    EXPECT_EQ(library.Function("tamsel_no_such_function"), nullptr);
    // A failed lookup's problem text names the symbol asked for.
    EXPECT_NE(library.problem().find("tamsel_no_such_function"), std::string::npos)
        << library.problem();
}

}  // namespace
}  // namespace tamsel::platform
