#include "cli/runner.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/definition.hpp"
#include "cli/startup.hpp"
#include "cli/tests/run_support.hpp"
#include "testing/temp_dir.hpp"

using namespace kzo::cli;

namespace {

using namespace kzo::cli::test;

TEST(RunCli, ExitStatuses) {
    struct Row {
        std::vector<std::string> args;
        int status;
    };
    const Row rows[] = {
        {{"--version"}, 0},
        {{"--help"}, 0},
        {{}, 2},
        {{"get"}, 2},
        {{"--json", "get"}, 2},
        {{"no-such"}, 2},
        {{"status", "--unknown"}, 2},
        {{"get", "http://127.0.0.1:9/a", "-H", "no colon"}, 1},  // refused before any connection
        {{"resume", "a.kzo.json"}, 1},
        {{"torrent-info", "x"}, 1},
        {{"status"}, 1},  // nothing listens
    };
    for (const Row& row : rows) {
        Outcome r = run(row.args);
        EXPECT_EQ(r.status, row.status) << (row.args.empty() ? "(none)" : row.args.front()) << r.err;
    }
}

TEST(RunCli, UsageErrorsArePlainTextOnStandardErrorEvenWithJson) {
    Outcome r = run({"--json", "get"});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Usage: kivodownloadmanager-cli get"), std::string::npos) << r.err;
}

TEST(RunCli, FailureIsOneErrorLineOrOneJsonObject) {
    Outcome plain = run({"pause", "1"});
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(
        plain.err,
        "Error: Kivo Download Manager isn't running (not running: No such file or directory (os error 2))\n");
    Outcome json = run({"pause", "1", "--json"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.out,
              "{\"error\":\"Kivo Download Manager isn't running (not running: No such file or directory (os "
              "error 2))\"}\n");
}

TEST(ReportFailure, CausesAreIndentedOrNumbered) {
    struct Row {
        CommandFailure failure;
        std::string plain;
        std::string json;
    };
    const Row rows[] = {
        {CommandFailure::ordinary("outer"), "Error: outer\n", "{\"error\":\"outer\"}\n"},
        {CommandFailure::ordinary("outer", {"inner"}), "Error: outer\n\nCaused by:\n    inner\n",
         "{\"error\":\"outer: inner\"}\n"},
        {CommandFailure::ordinary("outer", {"a\nb", "c"}),
         "Error: outer\n\nCaused by:\n    0: a\n       b\n    1: c\n", "{\"error\":\"outer: a\\nb: c\"}\n"},
        {CommandFailure::reported(), "", ""},
    };
    for (const Row& row : rows) {
        std::ostringstream out, err;
        report_failure(row.failure, false, out, err);
        EXPECT_EQ(err.str(), row.plain);
        EXPECT_EQ(out.str(), "");
        std::ostringstream jout, jerr;
        report_failure(row.failure, true, jout, jerr);
        EXPECT_EQ(jout.str(), row.json);
        EXPECT_EQ(jerr.str(), "");
    }
}

TEST(ReportFailure, NoFormatInJsonHasSortedKeys) {
    CommandFailure f;
    f.kind = CommandFailure::Kind::NoFormat;
    f.message = "no format";
    f.why = "nothing at 4320";
    f.choices = kzo::json::Value::array({kzo::json::Value::object({{"z", 1, {}}, {"a", 2, {}}})});
    f.formats = {{"137", "mp4", 1080, true, false}, {"140", "m4a", std::nullopt, false, true}};
    std::ostringstream out, err;
    report_failure(f, true, out, err);
    EXPECT_EQ(out.str(),
              "{\"choices\":[{\"a\":2,\"z\":1}],\"error\":\"nothing at 4320\",\"formats\":["
              "{\"audio\":false,\"ext\":\"mp4\",\"height\":1080,\"id\":\"137\",\"video\":true},"
              "{\"audio\":true,\"ext\":\"m4a\",\"height\":null,\"id\":\"140\",\"video\":false}]}\n");
}

TEST(ChooseNetwork, CommandOptionsWinOverTheSettings) {
    CliContext context;
    context.adapter = " eth0 ";
    context.proxy = ProxyChoice{ProxyChoice::Form::System, {}, {}};
    context.dns = *parse_dns_arg("1.1.1.1");
    context.site_rules = {{"*.a.test", "http://p:1", "u", "pw"}};
    auto cli_of = [](std::vector<std::string> args) { return *parse_command_line(args); };

    CliNetwork settings_only = choose_network(cli_of({"status"}), context);
    EXPECT_EQ(settings_only.adapter, "eth0");
    EXPECT_EQ(settings_only.proxy, context.proxy);
    EXPECT_EQ(settings_only.dns, context.dns);
    EXPECT_EQ(settings_only.site_rules, context.site_rules);

    const Cli own_cli =
        cli_of({"get", "https://e.test/", "--proxy", "none", "--dns", "system", "--adapter", "ANY"});
    CliNetwork own = choose_network(own_cli, context);
    EXPECT_FALSE(own.adapter);
    EXPECT_EQ(own.proxy->form, ProxyChoice::Form::None);
    EXPECT_EQ(own.dns.way, DnsChoice::Way::System);
    ASSERT_EQ(own.site_rules.size(), 1u);
    EXPECT_FALSE(own.site_rules[0].proxy);
    EXPECT_EQ(own.site_rules[0].proxy_user, "");
    EXPECT_EQ(own.site_rules[0].site, "*.a.test");

    context.adapter = "  ";
    EXPECT_FALSE(choose_network(cli_of({"status"}), context).adapter);

    // The command is handed its run's choices.
    EXPECT_EQ(command_settings(own_cli, context).network, own);
}

TEST(CliSwitch, FirstArgumentForms) {
    struct Row {
        const char* text;
        bool selects;
        std::optional<std::uint32_t> pid;
    };
    const Row rows[] = {
        {"--cli", true, std::nullopt},   {"--cli=+42", true, 42u},
        {"--cli=0042", true, 42u},       {"--cli=4294967295", true, 4294967295u},
        {"--cli=4294967296", false, {}}, {"--cli=", false, {}},
        {"--cli=abc", false, {}},        {"--cli=-1", false, {}},
        {"--client", false, {}},         {"--CLI", false, {}},
        {"--cli= 1", false, {}},
    };
    for (const Row& row : rows) {
        auto s = parse_cli_switch(row.text);
        EXPECT_EQ(s.has_value(), row.selects) << row.text;
        if (s) {
            EXPECT_EQ(s->launcher_pid, row.pid) << row.text;
        }
    }
}

}  // namespace

namespace {

TEST(PrintJsonLine, KeysInByteOrderOnOneLine) {
    std::ostringstream out;
    print_json_line(out, kzo::json::Value::object(
                             {{"speed", 1.5, {}}, {"event", "progress", {}}, {"size", nullptr, {}}}));
    EXPECT_EQ(out.str(), "{\"event\":\"progress\",\"size\":null,\"speed\":1.5}\n");
}

}  // namespace
