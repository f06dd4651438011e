// The subcommands that drive the running program through its automation API.
#include "cli/definition_builder.hpp"

namespace kzo::cli::detail {
namespace {

// Runs during the parse, so a malformed number ends as a usage error. The readers convert the text
// again with the same `parse_count_arg`, which keeps the check and the reading in step.
CLI::Validator id_check() {
    return value_check([](const std::string& t) { return parse_count_arg(t); });
}

struct ActionText {
    const char* name;
    const char* description;
};

// These four differ in name and text alone and take the same list of ids. A name added here also
// needs a branch in `read_automation_subcommand`.
const ActionText kActions[] = {
    {"pause", "Pause downloads in the running app, by their ids from `status` (automation API)"},
    {"start", "Start (or resume) downloads in the running app, by id (automation API)"},
    {"remove", "Take downloads off the running app's list, keeping their files (automation API)"},
    {"delete", "Take downloads off the running app's list and delete their files (automation API)"},
};

// The help sentence is put together before translation: with `stop` it reads "The queue to stop
// (by name); stops the main queue if omitted". The catalogues therefore need the finished sentence
// for each verb, and the verb must form its third person with a plain "s".
void add_queue_switch(Builder& b, const char* name, const char* description, const char* verb) {
    auto& s = b.subcommand(name, description);
    CLI::Option* queue =
        b.option(s, "queue", "-q,--queue", "QUEUE",
                 std::string("The queue to ") + verb + " (by name); " + verb + "s the main queue if omitted");
    CLI::Option* positional = b.positional(
        s, "name", "QUEUE", std::string("The queue to ") + verb + " (by name), if not given with `--queue`");
    // `start-queue A -q B` is refused, so at most one of the two values read later is set.
    positional->excludes(queue);
}

// Ids keep the order they were typed in, and duplicates are not removed.
std::vector<std::uint64_t> read_ids(const Matches& m) {
    std::vector<std::uint64_t> ids;
    for (const auto& v : m.all("ids")) ids.push_back(accepted(parse_count_arg(v), "ids"));
    return ids;
}

}  // namespace

void add_status_subcommand(Builder& b) {
    // "list" is the old name: accepted, never listed.
    for (bool hidden : {false, true}) {
        // Both names get their own subcommand with the same options, so an option added in this
        // loop works under either; `canonical_name` then leads both to the `status` branch.
        auto& s = b.subcommand(
            hidden ? "list" : "status",
            "The running app's downloads, as JSON (automation API; turn it on with `api on`)", hidden);
        b.option(s, "id", "--id", "ID", "Only the download with this id")->check(id_check());
        b.option(s, "status", "-s,--status", "STATUS",
                 "Only downloads with this status: Queued, Downloading, Stopped, Complete or Error");
        b.option(s, "search", "--search", "SEARCH",
                 "Only downloads whose file name or address contains this text (any case)");
        b.option(s, "category", "-c,--category", "CATEGORY", kCategoryHelp);
        b.option(s, "queue", "-q,--queue", "QUEUE",
                 "The queue to list (by name; e.g. \"Main download queue\")");
        // Short letters are local to a subcommand: `-l` and `-s` mean limit and status here, but
        // later and silent in `add`.
        b.option(s, "limit", "-l,--limit", "LIMIT", "At most this many, newest first")->check(id_check());
    }
}

void add_automation_subcommands(Builder& b) {
    for (const ActionText& a : kActions) {
        auto& s = b.subcommand(a.name, a.description);
        // The chained calls replace the single-value policy that `Builder::positional` sets.
        // `pause 3 5 8` yields three values, each checked on its own, while `pause` with no id is
        // refused.
        b.positional(s, "ids", "IDS", "Download ids")
            ->required()
            ->expected(1, -1)
            ->allow_extra_args(true)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
            ->check(id_check());
    }
    {
        auto& s = b.subcommand("add", "Add a download to the running app");
        b.positional(s, "url", "URL", "The address to download (http, https, ftp, ftps, or a magnet link)")
            ->required();
        b.option(s, "output", "-o,--output", "OUTPUT", "Folder to save into");
        b.option(s, "name", "-f,--name", "NAME", "File name to save as");
        b.option(s, "category", "-c,--category", "CATEGORY", kCategoryHelp);
        b.option(s, "queue", "-q,--queue", "QUEUE",
                 "The queue to add to (by name; adds to the main queue with `--later` if omitted)");
        b.option(s, "checksum", "--checksum", "CHECKSUM", kChecksumHelp);
        b.option(s, "referer", "-r,--referer", "REFERER", kRefererHelp);
        // Filed under the id of the main option, so the reader's `m.one("referer")` finds the
        // value under either spelling. The main option has to be added first.
        b.hidden_alias(s, "referer", "--referrer");
        b.option(s, "user_agent", "--user-agent", "USER_AGENT", kUserAgentHelp);
        b.hidden_alias(s, "user_agent", "--ua");
        b.option(s, "cookie", "--cookie", "COOKIE", kCookieHelp);
        b.hidden_alias(s, "cookie", "--cookies");
        b.flag(s, "later", "-l,--later", "Add to the queue without starting it now");
        b.flag(s, "silent", "-s,--silent", "Silent: do not show the Download File Info dialog in the app");
        b.flag(s, "private", "-p,--private",
               "Private: do not save the download to the app's history or saved list");
    }
    add_queue_switch(
        b, "start-queue",
        "Start a download queue in the running app (automation API). Starts the main queue by default",
        "start");
    add_queue_switch(
        b, "stop-queue",
        "Stop a download queue in the running app (automation API). Stops the main queue by default", "stop");
    b.subcommand(
        "pair",
        "Show a new code that pairs a phone or a browser with the running app's remote control: its address, "
        "the code and a QR code to scan");
    {
        auto& s = b.subcommand("api", "Turn the running app's automation API on or off (off by default)");
        // The comparison is exact, so `ON` is refused and the reader receives either `on` or
        // `off`.
        b.positional(s, "state", "STATE", "on or off")->required()->check(CLI::IsMember({"on", "off"}));
    }
}

// Expects the name after `canonical_name`, hence no branch for `list`. None tells the caller that
// the name belongs to no command here.
std::optional<CliCommand> read_automation_subcommand(const std::string& name, const Matches& m) {
    // The values are matched to the fields by position, and several share one type, so a swapped
    // pair would still compile.
    if (name == "status")
        return Status{read_u64(m, "id"), m.one("status"), m.one("search"),
                      m.one("category"), m.one("queue"),  read_u64(m, "limit")};
    if (name == "pause") return Pause{read_ids(m)};
    if (name == "start") return Start{read_ids(m)};
    if (name == "remove") return Remove{read_ids(m)};
    if (name == "delete") return Delete{read_ids(m)};
    if (name == "add") {
        Add a;
        a.url = m.must("url");
        // Assigned only when given, so that otherwise the field keeps the value `Add` starts with.
        if (auto o = m.one("output")) a.output = *o;
        a.name = m.one("name");
        a.category = m.one("category");
        a.queue = m.one("queue");
        a.checksum = m.one("checksum");
        a.referer = m.one("referer");
        a.user_agent = m.one("user_agent");
        a.cookie = m.one("cookie");
        a.later = m.flag("later");
        a.silent = m.flag("silent");
        a.is_private = m.flag("private");
        return a;
    }
    // The option and the positional are passed on separately; both are none when the user named no
    // queue.
    if (name == "start-queue") return StartQueue{m.one("queue"), m.one("name")};
    if (name == "stop-queue") return StopQueue{m.one("queue"), m.one("name")};
    if (name == "pair") return Pair{};
    if (name == "api") return Api{m.must("state")};
    return std::nullopt;
}

}  // namespace kzo::cli::detail
