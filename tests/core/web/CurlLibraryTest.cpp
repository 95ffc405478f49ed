// libcurl opened on first use: the program starts without it, it is there once loaded, and a
// library that is missing or is not libcurl is reported clearly.
#include "core/web/CurlLibrary.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/text/CodePage.h"

namespace tamsel::web::detail {
namespace {

// Reads the process's memory map from /proc and looks for "libcurl" in it, telling whether the
// library is loaded into this process.
bool CurlIsMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream all;
    all << maps.rdbuf();
    return all.str().find("libcurl") != std::string::npos;
}

// This binary runs no request before, so this is the state of a program that has just started.
TEST(CurlLibraryTest, LoadsOnlyWhenAskedAndThenForGood) {
    // The check means something only while nothing in the process has loaded libcurl yet.
    // Googletest runs this file's tests in the order written unless they are shuffled.
    EXPECT_FALSE(CurlIsMapped()) << "libcurl was loaded with the program";
    ASSERT_TRUE(LoadCurl());
    EXPECT_TRUE(CurlIsMapped());
    // Once LoadCurl succeeds, Curl() gives the bound function table. Creating a handle, setting an
    // option and freeing it proves calls really reach the library.
    const CurlApi& curl = Curl();
    CURL* easy = curl.easy_init();
    ASSERT_NE(easy, nullptr);
    EXPECT_EQ(curl.easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1/"), CURLE_OK);
    curl.easy_cleanup(easy);
}

TEST(CurlLibraryTest, BindsEveryFunction) {
    // Binds against the named library directly and returns the function table together with
    // problem text that is empty on success.
    const CurlBinding bound = BindCurl(kCurlLibrary);
    ASSERT_TRUE(bound.ok()) << bound.problem;
    const CurlApi& a = bound.api;
    const void* functions[] = {reinterpret_cast<const void*>(a.global_init),
                               reinterpret_cast<const void*>(a.easy_init),
                               reinterpret_cast<const void*>(a.easy_setopt),
                               reinterpret_cast<const void*>(a.easy_getinfo),
                               reinterpret_cast<const void*>(a.easy_perform),
                               reinterpret_cast<const void*>(a.easy_cleanup),
                               reinterpret_cast<const void*>(a.easy_strerror),
                               reinterpret_cast<const void*>(a.share_init),
                               reinterpret_cast<const void*>(a.share_setopt),
                               reinterpret_cast<const void*>(a.share_cleanup),
                               reinterpret_cast<const void*>(a.slist_append),
                               reinterpret_cast<const void*>(a.slist_free_all),
                               reinterpret_cast<const void*>(a.url),
                               reinterpret_cast<const void*>(a.url_cleanup),
                               reinterpret_cast<const void*>(a.url_set),
                               reinterpret_cast<const void*>(a.url_get),
                               reinterpret_cast<const void*>(a.free),
                               reinterpret_cast<const void*>(a.getdate)};
    // Each entry must be bound; a single null pointer would crash only when that function is first
    // used.
    for (const void* function : functions) {
        EXPECT_NE(function, nullptr);
    }
    // Calling through the table must return libcurl's own text for CURLE_OK.
    EXPECT_STREQ(a.easy_strerror(CURLE_OK), "No error");
}

TEST(CurlLibraryTest, AMissingLibraryIsNamed) {
    // A library name that cannot be opened must appear in the problem text.
    const CurlBinding bound = BindCurl("libcurl-absent.so.4");
    EXPECT_FALSE(bound.ok());
    EXPECT_NE(bound.problem.find("libcurl-absent.so.4"), std::string::npos) << bound.problem;
}

TEST(CurlLibraryTest, ALibraryWithoutCurlsFunctionsIsRefused) {
    // libm opens but has no curl functions, so binding fails, and the text names curl_global_init.
    const CurlBinding bound = BindCurl("libm.so.6");
    EXPECT_FALSE(bound.ok());
    EXPECT_NE(bound.problem.find("curl_global_init"), std::string::npos) << bound.problem;
}

TEST(CurlLibraryTest, TheFailureTextSaysWhatToInstallInChinese) {
    // The text is GBK, as the gui shows it, so it is converted to UTF-8 before the comparison. It
    // names the library and the package to install, then gives the loader's reason after the
    // colon.
    const std::string detail =
        text::GbkToUtf8(CurlLoadFailureText("libcurl.so.4", "file not found"));
    EXPECT_EQ(detail, "无法载入网络库 libcurl.so.4，请安装 libcurl4：file not found");
}

}  // namespace
}  // namespace tamsel::web::detail
