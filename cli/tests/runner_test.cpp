/*
 * Checks the command line's outer layer in the test's own process: exit statuses, the wording of
 * failures as plain text and as JSON, the choice of network options, the `--cli` switch and
 * one-line JSON output. Whole commands go through `run`, which gives each call a fresh folder for
 * its IPC file, so no test reaches a running program. The other tests call the functions behind it
 * directly with streams or records they build themselves. Most are tables of rows, and a failing
 * row goes on to the next.
 */
#include "cli/runner.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/definition.hpp"
#include "cli/download_request.hpp"
#include "cli/startup.hpp"
#include "cli/tests/run_support.hpp"
#include "engine/task/network_options.hpp"
#include "testing/temp_dir.hpp"

using namespace kzo::cli;

namespace {

using namespace kzo::cli::test;

// Keeps the three statuses apart: 0 for success, 2 for arguments that can't be parsed, such as a
// `get` without an address, and 1 for a command that was understood but failed.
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
        // An empty argument list has no front element, so it's named "(none)" instead.
        EXPECT_EQ(r.status, row.status) << (row.args.empty() ? "(none)" : row.args.front()) << r.err;
    }
}

// `--json` shapes a command's results and failures, but a usage error comes before any command
// runs, so standard output stays empty for a caller that parses it.
TEST(RunCli, UsageErrorsArePlainTextOnStandardErrorEvenWithJson) {
    Outcome r = run({"--json", "get"});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Usage: kivodownloadmanager-cli get"), std::string::npos) << r.err;
}

TEST(RunCli, FailureIsOneErrorLineOrOneJsonObject) {
    Outcome plain = run({"pause", "1"});
    EXPECT_EQ(plain.out, "");
    // The text ends with the system's error 2 because the IPC file in the fresh folder was never
    // made.
    EXPECT_EQ(
        plain.err,
        "Error: Kivo Download Manager isn't running (not running: No such file or directory (os error 2))\n");
    // The switch works after the command's name as well as before it. As JSON, the failure moves
    // to standard output and the error output stays empty.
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
    // A single cause is indented by four spaces; two or more are numbered from 0, and the further
    // lines of a cause line up under its text, so "b" stands below "a". JSON joins message and
    // causes with ": ". A failure already reported prints nothing in either form.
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
        // Fresh streams for the second form, so that its output isn't mixed with the plain one.
        std::ostringstream jout, jerr;
        report_failure(row.failure, true, jout, jerr);
        EXPECT_EQ(jout.str(), row.json);
        EXPECT_EQ(jerr.str(), "");
    }
}

// The catalogue isolates the values it fills in; a left-to-right console shows them without the marks.
TEST(ReportFailure, IsolatingMarksStayOffALeftToRightConsole) {
    const CommandFailure f =
        CommandFailure::ordinary("1 of \u20663\u2069 videos failed", {"at \u2068Film\u2069"});
    std::ostringstream out, err;
    report_failure(f, false, out, err);
    EXPECT_EQ(err.str(), "Error: 1 of 3 videos failed\n\nCaused by:\n    at Film\n");
    std::ostringstream jout, jerr;
    report_failure(f, true, jout, jerr);
    EXPECT_EQ(jout.str(), "{\"error\":\"1 of 3 videos failed: at Film\"}\n");
}

// This kind of failure takes its "error" from `why` and not from `message`. Keys come out sorted
// at every depth: the choice given as z, a is printed as a, z. A format without a height keeps the
// key with null, so readers find the same keys in each entry.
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

// The run's network is the settings' record with the command's adapter over the settings' one; the
// command's own --proxy and --dns go over the record as its downloads start, and its proxy drops the
// rules' proxies while their other settings stay.
TEST(ChooseNetwork, CommandOptionsWinOverTheSettings) {
    // The record every case starts from: the system's proxy, a DNS server of its own and a rule
    // for a.test with a user agent, a proxy and a login. Each case then shows which of these
    // survive.
    kzo::engine::NetworkOptions record;
    record.proxy = kzo::net::SystemProxy{};
    record.dns = engine_dns(*parse_dns_arg("1.1.1.1"));
    record.site_rules = {kzo::model::SiteRule{"a.test", "Ruled/1", false, {}, "http://p:1", "u", "pw"}};
    CliContext context;
    // The blanks are there to be trimmed: the choice below must be plain "eth0".
    context.adapter = " eth0 ";
    context.network = std::make_shared<const kzo::engine::NetworkOptions>(record);
    auto cli_of = [](std::vector<std::string> args) { return *parse_command_line(args); };
    // What a `get` of the run's network goes out with, and the site settings of its address.
    const auto get_options = [](const Cli& cli, const CliNetwork& network) {
        const Get& get = std::get<Get>(cli.command);
        // The order matters: the options are first filled from the run's network, and the
        // command's own values are then laid over them.
        kzo::engine::DownloadOptions o = cli_download_options(network, kDefaultConnections);
        apply_command_network(o, get.proxy, get.dns, get.adapter);
        // The last argument says whether the command named a proxy; if so, the rule's proxy is
        // left out of the site's settings.
        return std::pair(o, cli_site_settings(network, get.url.text, get.proxy.has_value()));
    };

    const Cli plain_cli = cli_of({"get", "https://a.test/f"});
    CliNetwork settings_only = choose_network(plain_cli, context);
    EXPECT_EQ(settings_only.adapter, "eth0");
    // Compares shared pointers, so this asks for the very same record and not for an equal copy.
    EXPECT_EQ(settings_only.settings, context.network);
    const auto [plain, plain_site] = get_options(plain_cli, settings_only);
    EXPECT_EQ(plain.connection.proxy, kzo::net::ProxyConfig(kzo::net::SystemProxy{}));
    EXPECT_EQ(plain.connection.dns, record.dns);
    EXPECT_EQ(plain_site.proxy, kzo::model::SiteProxyChoice(kzo::model::ProxyServer{
                                    "http://p:1", kzo::model::ProxyLogin{"u", "pw"}}));

    // Each option names the value that switches the record's choice off, which is harder to get
    // right than replacing it: "none" must beat the system's proxy, and "ANY", in capitals, must
    // clear eth0.
    const Cli own_cli =
        cli_of({"get", "https://a.test/f", "--proxy", "none", "--dns", "system", "--adapter", "ANY"});
    CliNetwork own = choose_network(own_cli, context);
    EXPECT_FALSE(own.adapter);
    EXPECT_EQ(own.settings, context.network) << "the settings' record itself is never changed";
    // The rule's proxy is now undecided, so it can't override the command's "none", while its user
    // agent still applies.
    const auto [mine, own_site] = get_options(own_cli, own);
    EXPECT_EQ(mine.connection.proxy, kzo::net::ProxyConfig(kzo::net::NoProxy{}));
    EXPECT_TRUE(mine.connection.dns.is_system());
    EXPECT_TRUE(mine.connection.adapter.is_none());
    EXPECT_EQ(own_site.proxy, kzo::model::SiteProxyChoice(kzo::model::ProxyUndecided{}));
    EXPECT_EQ(own_site.user_agent, std::optional<std::string>("Ruled/1"));

    // A blank adapter counts as none. The last check still compares with `own`, made while the
    // adapter was eth0; both are equal because "ANY" clears the adapter either way.
    context.adapter = "  ";
    EXPECT_FALSE(choose_network(cli_of({"status"}), context).adapter);

    // The command is handed its run's choices.
    EXPECT_EQ(command_settings(own_cli, context).network, own);
}

// The number is a 32-bit process id: 4294967295 is the largest that fits and one more is refused.
// A plus sign and leading zeros are accepted, but a minus sign, a blank or no digits after "=" are
// not. A bad number means the switch isn't selected at all, not that it's selected without an id.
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
        // A refused form has no value to look into, so the id is compared only when there is one.
        if (s) {
            EXPECT_EQ(s->launcher_pid, row.pid) << row.text;
        }
    }
}

}  // namespace

namespace {

// The keys go in as speed, event, size and come out as event, size, speed. A null value is still
// printed, and a single newline ends the line, so a reader can take one object per line.
TEST(PrintJsonLine, KeysInByteOrderOnOneLine) {
    std::ostringstream out;
    print_json_line(out, kzo::json::Value::object(
                             {{"speed", 1.5, {}}, {"event", "progress", {}}, {"size", nullptr, {}}}));
    EXPECT_EQ(out.str(), "{\"event\":\"progress\",\"size\":null,\"speed\":1.5}\n");
}

}  // namespace
