// The program's command line: --vendor, --demo, --tray, --help, and what it refuses.
#include "gui/app/CommandLine.h"

#include <gtest/gtest.h>

namespace tamsel::gui {
namespace {

// One argument list and what ReadCommandLine must make of it. When refused is set, only the error
// is checked and the other fields are not compared.
struct LineCase {
    const char* name;
    QStringList arguments;  // after the program's name
    std::optional<std::string> vendor;
    bool demo;
    bool tray;
    bool refused;
};

class CommandLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, ReadsTheOptions) {
    const LineCase& c = GetParam();
    // The program name is put in front of the arguments, as in a full argument list.
    const CommandLine line = ReadCommandLine(QStringList{QStringLiteral("tamsel")} + c.arguments);
    // A refusal shows as a non-empty error; the error text is printed when this check fails.
    EXPECT_EQ(!line.error.isEmpty(), c.refused) << line.error.toStdString();
    if (!c.refused) {
        EXPECT_EQ(line.vendor, c.vendor);
        EXPECT_EQ(line.demo, c.demo);
        EXPECT_EQ(line.tray, c.tray);
        EXPECT_FALSE(line.help);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    testing::Values(
        LineCase{"Nothing", {}, std::nullopt, false, false, false},
        LineCase{"Vendor",
                 {QStringLiteral("--vendor"), QStringLiteral("http://127.0.0.1:1234//")},
                 "http://127.0.0.1:1234",
                 false,
                 false,
                 false},
        LineCase{"VendorWithEquals",
                 {QStringLiteral("--vendor=http://127.0.0.1:9")},
                 "http://127.0.0.1:9",
                 false,
                 false,
                 false},
        LineCase{"Demo", {QStringLiteral("--demo")}, std::nullopt, true, false, false},
        LineCase{"Tray", {QStringLiteral("--tray")}, std::nullopt, false, true, false},
        LineCase{"DemoInTray",
                 {QStringLiteral("--tray"), QStringLiteral("--demo")},
                 std::nullopt,
                 true,
                 true,
                 false},
        // Two vendors for one run: refused, not one of them picked silently.
        LineCase{"VendorAndDemo",
                 {QStringLiteral("--demo"), QStringLiteral("--vendor"), QStringLiteral("http://x")},
                 std::nullopt,
                 false,
                 false,
                 true},
        LineCase{"Unknown", {QStringLiteral("--frob")}, std::nullopt, false, false, true},
        LineCase{
            "VendorWithoutValue", {QStringLiteral("--vendor")}, std::nullopt, false, false, true},
        LineCase{"StrayArgument", {QStringLiteral("file")}, std::nullopt, false, false, true}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// --help must set help, and the help text must name every option, showing --vendor's argument as
// <URL>.
TEST(CommandLineHelp, NamesEveryOption) {
    EXPECT_TRUE(ReadCommandLine({QStringLiteral("tamsel"), QStringLiteral("--help")}).help);
    const QString help = HelpText();
    for (const char* option : {"--vendor <URL>", "--demo", "--tray", "--help"}) {
        EXPECT_TRUE(help.contains(QString::fromLatin1(option))) << option;
    }
}

}  // namespace
}  // namespace tamsel::gui
