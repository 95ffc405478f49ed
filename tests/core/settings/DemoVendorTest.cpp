// The demo vendor service of --demo: found beside the program in a build tree and in an
// installed tree, started on a free loopback port, serving its data from where it is
// installed, and stopped with its owner.
#include "core/settings/DemoVendor.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include "core/settings/RemoteConfig.h"
#include "support/TempDir.h"
#include "support/VendorServiceProcess.h"

namespace tamsel::settings {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::VendorServiceProcess;

// Writes a shell-script header and sets mode 0755, or 0644 when `executable` is false, so a
// runnable service can be told apart from a file that is merely there.
void MakeExecutable(const fs::path& file, bool executable = true) {
    fs::create_directories(file.parent_path());
    TempDir::WriteFile(file, "#!/bin/sh\n");
    fs::permissions(file, executable ? fs::perms(0755) : fs::perms(0644));
}

// From a program folder `bin`, the service is looked for in ../lib/tamsel. From a build's src/app,
// it is looked for in ../../tools/vendor-service.
TEST(DemoServiceProgram, IsFoundInTheInstalledTreeAndInTheBuildTree) {
    TempDir installed;
    MakeExecutable(installed / "lib/tamsel/tamsel-vendor-service");
    EXPECT_EQ(DemoServiceProgram(installed / "bin"),
              installed / "lib/tamsel/tamsel-vendor-service");

    TempDir built;
    MakeExecutable(built / "tools/vendor-service/tamsel-vendor-service");
    EXPECT_EQ(DemoServiceProgram(built / "src/app"),
              built / "tools/vendor-service/tamsel-vendor-service");
}

TEST(DemoServiceProgram, NothingWithoutAnExecutableService) {
    TempDir none;
    EXPECT_EQ(DemoServiceProgram(none / "bin"), std::nullopt);
    TempDir plain;
    // The file is present but has no execute bits, which is not enough to be found.
    MakeExecutable(plain / "lib/tamsel/tamsel-vendor-service", false);
    EXPECT_EQ(DemoServiceProgram(plain / "bin"), std::nullopt);
}

// The body of GET `path` from `base`, or nothing when the service does not answer.
std::optional<std::string> Get(const std::string& base, const std::string& path) {
    // The two-second connection timeout keeps a request to a stopped service from holding up the
    // test.
    httplib::Client client(base);
    client.set_connection_timeout(std::chrono::seconds(2));
    auto reply = client.Get(path);
    // A missing reply and any status other than 200 both count as no answer.
    if (!reply || reply->status != 200) {
        return std::nullopt;
    }
    return reply->body;
}

TEST(StartDemoVendor, TheBuildsServiceAnswersOnALoopbackPortUntilStopped) {
    platform::HelperProcess service;
    // The process is started from the build's own program folder and held by `service`, through
    // which the test later stops it.
    const DemoVendor demo = StartDemoVendor(TAMSEL_BUILD_PROGRAM_DIR, service);
    ASSERT_TRUE(demo.ok) << demo.detail;
    ASSERT_TRUE(demo.vendorBase.starts_with("http://127.0.0.1:")) << demo.vendorBase;
    // The reported address must carry the real port, not 0.
    EXPECT_NE(demo.vendorBase, "http://127.0.0.1:0");
    const auto config = Get(demo.vendorBase, "/Var.asp");
    ASSERT_TRUE(config);
    // The /Var.asp page answers in the item form, so it holds at least one kItemSeparator.
    EXPECT_NE(config->find(kItemSeparator), std::string::npos);

    service.Stop();
    EXPECT_FALSE(service.Running());
    // Once the service is stopped, the same address must give no answer within Get's timeout.
    EXPECT_EQ(Get(demo.vendorBase, "/Var.asp"), std::nullopt) << "still answering when stopped";
}

// A relocated installed tree: the service finds its pages, parcels and archive relative to
// itself, not where the build left them.
TEST(StartDemoVendor, AnInstalledServiceServesItsInstalledData) {
    // Builds a prefix with the real service program in lib/tamsel and its data in
    // share/tamsel/vendor-service, away from where the build left them.
    TempDir prefix;
    const fs::path data = prefix / "share/tamsel/vendor-service";
    fs::create_directories(data);
    fs::create_directories(prefix / "lib/tamsel");
    fs::copy_file(VendorServiceProcess::Program(), prefix / "lib/tamsel/tamsel-vendor-service");
    fs::copy_file(TAMSEL_VENDOR_PARCELS, data / "parcels.json");
    // The page and the archive get contents of their own, so serving them proves the data came
    // from this prefix.
    TempDir::WriteFile(data / "RE100.htm", "<p>installed page</p>");
    TempDir::WriteFile(data / "TamselExpress.zip", "installed archive");

    platform::HelperProcess service;
    const DemoVendor demo = StartDemoVendor(prefix / "bin", service);
    ASSERT_TRUE(demo.ok) << demo.detail;
    EXPECT_EQ(Get(demo.vendorBase, "/RE100.htm"), "<p>installed page</p>");
    EXPECT_EQ(Get(demo.vendorBase, "/TamselExpress.zip"), "installed archive");
}

TEST(StartDemoVendor, SaysWhyWhenThereIsNoService) {
    TempDir empty;
    platform::HelperProcess service;
    // In an empty tree, starting fails, the detail names the program that was not found, and no
    // process is left running.
    const DemoVendor demo = StartDemoVendor(empty / "bin", service);
    EXPECT_FALSE(demo.ok);
    EXPECT_NE(demo.detail.find("tamsel-vendor-service"), std::string::npos) << demo.detail;
    EXPECT_FALSE(service.Running());
}

TEST(StartDemoVendor, AServiceThatGivesNoLoopbackAddressIsStopped) {
    TempDir prefix;
    const fs::path fake = prefix / "lib/tamsel/tamsel-vendor-service";
    fs::create_directories(fake.parent_path());
    // The script announces an address that is not loopback and then stays alive by exec'ing sleep.
    // It can end up not running only if StartDemoVendor stops it.
    TempDir::WriteFile(fake, "#!/bin/sh\necho 'listening on http://192.0.2.1:80'\nexec sleep 30\n");
    fs::permissions(fake, fs::perms(0755));
    platform::HelperProcess service;
    const DemoVendor demo = StartDemoVendor(prefix / "bin", service);
    EXPECT_FALSE(demo.ok);
    // The refusal quotes the address that the service gave.
    EXPECT_NE(demo.detail.find("192.0.2.1"), std::string::npos) << demo.detail;
    EXPECT_FALSE(service.Running());
}

}  // namespace
}  // namespace tamsel::settings
