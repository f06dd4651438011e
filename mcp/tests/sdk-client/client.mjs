// Drives kivodownloadmanager-mcp with the protocol's official TypeScript SDK against a running headless
// program. Settings come from the environment (the GoogleTest fixture sets them); every check prints one
// line, and the exit status is 1 when any failed.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { isDeepStrictEqual } from "node:util";

const env = process.env;
let passed = 0;
let failed = 0;
function check(name, ok, detail = "") {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? "ok" : "not ok"} - ${name}${ok ? "" : ": " + detail}`);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function connect() {
  const transport = new StdioClientTransport({ command: env.KZO_MCP, args: [], env: { ...env }, stderr: "pipe" });
  let negotiated = null;
  transport.setProtocolVersion = (v) => (negotiated = v);
  const client = new Client({ name: "kzo-sdk-test", version: "1.0.0" });
  await client.connect(transport);
  return { client, negotiated: () => negotiated };
}

async function call(client, name, args) {
  const r = await client.callTool({ name, arguments: args });
  const text = r.content.length === 1 && r.content[0].type === "text" ? r.content[0].text : JSON.stringify(r);
  return { text, isError: r.isError, structured: r.structuredContent };
}

const API_OFF =
  "Kivo Download Manager's automation API is off. Ask the user to turn it on once with " +
  "`kivodownloadmanager-cli api on` (it stays on), then try again.";

async function list(client, args = {}) {
  const r = await call(client, "list_downloads", args);
  return r.isError ? null : JSON.parse(r.text);
}

async function until(what, fn, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) {
      check(what, false, "timed out");
      return null;
    }
    await sleep(100);
  }
}

async function whileRunning() {
  const { client, negotiated } = await connect();
  check("server name and version", isDeepStrictEqual(client.getServerVersion(), { name: "kivodownloadmanager", version: "1.0.1" }),
    JSON.stringify(client.getServerVersion()));
  check("only the tools capability", isDeepStrictEqual(client.getServerCapabilities(), { tools: {} }),
    JSON.stringify(client.getServerCapabilities()));
  check("instructions", (client.getInstructions() ?? "").includes("Every tool needs the app's automation API"),
    client.getInstructions());
  check("the revision the client asked for", negotiated() === "2025-11-25", negotiated());

  const golden = JSON.parse(fs.readFileSync(env.KZO_GOLDEN, "utf8")).tools;
  const tools = (await client.listTools()).tools;
  check("seven tools in byte order", isDeepStrictEqual(tools.map((t) => t.name), golden.map((t) => t.name)),
    tools.map((t) => t.name).join(","));
  for (const g of golden) {
    const t = tools.find((x) => x.name === g.name) ?? {};
    check(`${g.name} schema and annotations`, isDeepStrictEqual(t.inputSchema, g.inputSchema) &&
      isDeepStrictEqual(t.annotations, g.annotations) && t.description === g.description, JSON.stringify(t));
  }

  let r = await call(client, "list_downloads", {});
  check("list with the API off", r.isError && r.text === API_OFF, r.text);
  r = await call(client, "add_download", { url: env.KZO_SLOW_URL });
  check("add with the API off", r.isError && r.text === API_OFF, r.text);
  check("nothing was added with the API off", fs.readdirSync(env.KZO_DOWNLOADS).length === 0,
    fs.readdirSync(env.KZO_DOWNLOADS).join(","));

  const on = execFileSync(env.KZO_MAIN, ["--cli", "api", "on"], { env }).toString();
  check("api on", on.trim() === '{"api":true}', on);

  r = await call(client, "add_download", { url: `  ${env.KZO_SLOW_URL} ` });
  check("add a loopback address", !r.isError && r.text === `Added ${env.KZO_SLOW_URL} and started it. list_downloads shows its progress.`, r.text);
  r = await call(client, "add_download", { url: env.KZO_SMALL_URL, later: true });
  check("add one for later", !r.isError && r.text === `Added ${env.KZO_SMALL_URL} to the main queue (not started). list_downloads shows it.`, r.text);

  let all = await list(client);
  check("newest first with matching", all && all.matching === 2 && all.downloads[0].url === env.KZO_SMALL_URL &&
    all.downloads[1].url === env.KZO_SLOW_URL && all.downloads[0].id > all.downloads[1].id, JSON.stringify(all));
  const slow = all?.downloads[1];
  const small = all?.downloads[0];
  const filtered = await list(client, { search: "SLOW", limit: 0 });
  check("search and limit 0", filtered && filtered.matching === 1 && filtered.downloads.length === 0, JSON.stringify(filtered));

  await until("the slow download runs", async () => (await list(client, { id: slow.id }))?.downloads[0]?.status === "Downloading");
  r = await call(client, "pause_downloads", { ids: [slow.id, 999999] });
  check("pause passes the record on", !r.isError && r.text === `{"done":[${slow.id}],"skipped":[{"id":999999,"why":"no such download"}]}`, r.text);
  await until("the slow download stops", async () => (await list(client, { id: slow.id }))?.downloads[0]?.status === "Stopped");
  r = await call(client, "resume_downloads", { ids: [slow.id] });
  check("resume passes the record on", !r.isError && r.text === `{"done":[${slow.id}],"skipped":[]}`, r.text);
  r = await call(client, "pause_downloads", { ids: [slow.id] });

  r = await call(client, "resume_downloads", { ids: [small.id] });
  check("start the queued one", !r.isError && r.text === `{"done":[${small.id}],"skipped":[]}`, r.text);
  const done = await until("the small download completes", async () => {
    const d = (await list(client, { id: small.id }))?.downloads[0];
    return d?.status === "Complete" ? d : null;
  });
  check("its file is there", done && fs.existsSync(done.path), JSON.stringify(done));
  r = await call(client, "remove_downloads", { ids: [small.id], delete_files: true });
  check("remove with delete_files", !r.isError && r.text === `{"done":[${small.id}],"skipped":[]}`, r.text);
  await until("the file is deleted", async () => done && !fs.existsSync(done.path));

  const queue = all?.queues[0]?.name;
  for (const [tool, args, text] of [
    ["start_queue", {}, "Started the main download queue."],
    ["stop_queue", {}, "Stopped the main download queue."],
    ["start_queue", { queue }, `Started download queue "${queue}".`],
    ["stop_queue", { queue }, `Stopped download queue "${queue}".`],
  ]) {
    r = await call(client, tool, args);
    check(`${tool} ${JSON.stringify(args)}`, !r.isError && r.text === text, r.text);
  }
  r = await call(client, "start_queue", { queue: "No such one" });
  check("an unknown queue", r.isError && r.text === "Kivo Download Manager: no such queue", r.text);

  try {
    await client.callTool({ name: "List_downloads", arguments: {} });
    check("an unknown tool throws", false, "no error");
  } catch (e) {
    check("an unknown tool throws", e.code === -32602 && String(e.message).includes("tool not found"), `${e.code} ${e.message}`);
  }
  r = await call(client, "add_download", {});
  check("a call without url", r.isError && r.text.includes("missing field `url`"), r.text);
  r = await call(client, "add_download", { url: env.KZO_SMALL_URL, folder: env.KZO_OUTSIDE });
  check("a folder outside the download folders", r.isError &&
    r.text === "Kivo Download Manager: the folder must lie inside one of the app's download folders", r.text);
  r = await call(client, "add_download", { url: env.KZO_SMALL_URL, file_name: "sub/evil.sh" });
  check("a file name with a folder", r.isError &&
    r.text === "Kivo Download Manager: the file name must be a plain file name, without folders", r.text);
  check("nothing written outside", fs.readdirSync(env.KZO_OUTSIDE).length === 0, fs.readdirSync(env.KZO_OUTSIDE).join(","));
  await client.close();
}

async function whileStopped() {
  const { client } = await connect();
  const r = await call(client, "list_downloads", {});
  check("the program is stopped", r.isError &&
    r.text.startsWith("Kivo Download Manager isn't running. Ask the user to start it, then try again. ("), r.text);
  await client.close();
}

try {
  await (process.argv[2] === "stopped" ? whileStopped() : whileRunning());
} catch (e) {
  check("the session ran to its end", false, e.stack);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
