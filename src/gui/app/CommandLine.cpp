/*
 * Parses the program's arguments into a CommandLine and builds the --help text, both from one
 * option description so the two cannot drift apart. ReadCommandLine stops at the first problem and
 * returns it in `error`. Fields set before that point keep their values, and the rest stay at
 * their defaults.
 */
#include "gui/app/CommandLine.h"

#include <QCommandLineParser>

#include "Deployment.h"

namespace tamsel::gui {
namespace {

// The parser with every option; `options` receives vendor, demo and tray in this order.
void Describe(QCommandLineParser& parser, std::vector<QCommandLineOption>& options) {
    parser.setApplicationDescription(QStringLiteral("Tamsel快递查询小助手"));
    parser.addHelpOption();
    // The order here fixes the indexes used below: 0 is vendor, 1 is demo, 2 is tray.
    options = {
        QCommandLineOption(QStringLiteral("vendor"),
                           QStringLiteral("本次运行使用的厂商服务器地址（默认 %1）")
                               .arg(QString::fromUtf8(deployment::kVendorBaseUrl)),
                           QStringLiteral("URL")),
        QCommandLineOption(
            QStringLiteral("demo"),
            QStringLiteral("启动随程序附带的演示厂商服务并使用它，程序结束时一并结束")),
        QCommandLineOption(QStringLiteral("tray"),
                           QStringLiteral("启动后直接缩小到托盘（供登录时自动启动）")),
    };
    for (const auto& option : options) {
        parser.addOption(option);
    }
}

}  // namespace

CommandLine ReadCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    std::vector<QCommandLineOption> options;
    Describe(parser, options);
    CommandLine line;
    // parse rather than process, so an unknown option or a missing URL becomes an error text
    // instead of ending the program.
    if (!parser.parse(arguments)) {
        line.error = parser.errorText();
        return line;
    }
    if (!parser.positionalArguments().isEmpty()) {
        line.error = QStringLiteral("多余的参数：%1").arg(parser.positionalArguments().join(u' '));
        return line;
    }
    line.help = parser.isSet(QStringLiteral("help"));
    line.demo = parser.isSet(options[1]);
    line.tray = parser.isSet(options[2]);
    // Both options choose the vendor server, so the two together are refused.
    if (parser.isSet(options[0])) {
        if (line.demo) {
            line.error = QStringLiteral("--vendor 与 --demo 不能同时使用");
            return line;
        }
        std::string base = parser.value(options[0]).toStdString();
        while (base.ends_with('/')) {
            base.pop_back();
        }
        line.vendor = std::move(base);
    }
    return line;
}

QString HelpText() {
    QCommandLineParser parser;
    std::vector<QCommandLineOption> options;
    Describe(parser, options);
    return parser.helpText();
}

}  // namespace tamsel::gui
