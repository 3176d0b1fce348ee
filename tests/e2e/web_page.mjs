// Loads a page in headless Chromium through chromedriver (both on the
// loopback address, a fresh empty profile) on an emulated phone screen of a
// given size, and
// prints what a test checks, one tab-separated record a line:
//   title <t> | heading <h1> | sub <text> | highlight <text> | highlight-colour <rgb>
//   head <th>... | row <td>... (one per row) | width <scrollWidth> <innerWidth>
//   resources <count of fetched resources> | screenshot <width> <height>
// and writes the screenshot as a PNG.
//   node web_page.mjs PAGE.html WIDTH HEIGHT SHOT.png
// Exits non-zero with a message on standard error when anything fails.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [page, width, height, shot] = process.argv.slice(2);
if (!shot) {
  console.error("usage: node web_page.mjs PAGE.html WIDTH HEIGHT SHOT.png");
  process.exit(2);
}

function freePort() {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.on("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

const port = await freePort();
const profile = mkdtempSync(join(tmpdir(), "cardix-chromium-"));
const driver = spawn("chromedriver", [`--port=${port}`, "--allowed-ips=127.0.0.1"], {
  stdio: ["ignore", "ignore", "inherit"],
});
let driverFailed = null;
driver.on("error", (e) => (driverFailed = e));
const base = `http://127.0.0.1:${port}`;

async function call(method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}

let session = null;
let status = 0;
try {
  for (let i = 0; ; ++i) {
    if (driverFailed) throw driverFailed;
    try {
      await call("GET", "/status");
      break;
    } catch (e) {
      if (i >= 100) throw new Error("chromedriver did not answer: " + e.message);
      await sleep(100);
    }
  }
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--hide-scrollbars",
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const created = await call("POST", "/session", {
    capabilities: {
      alwaysMatch: {
        "goog:chromeOptions": {
          args,
          // A phone's screen: the page's viewport meta decides the layout width.
          mobileEmulation: {
            deviceMetrics: { width: Number(width), height: Number(height), pixelRatio: 1, mobile: true },
          },
        },
      },
    },
  });
  session = created.sessionId;
  const s = `/session/${session}`;
  await call("POST", `${s}/url`, { url: pathToFileURL(resolve(page)).href });
  const facts = await call("POST", `${s}/execute/sync`, {
    script: `
      const text = (e) => (e ? e.textContent : "");
      const cells = (row, tag) => [...row.querySelectorAll(tag)].map((c) => c.textContent);
      const strong = document.querySelector(".highlight strong");
      return {
        title: document.title,
        heading: text(document.querySelector("h1")),
        sub: text(document.querySelector(".sub")),
        highlight: text(document.querySelector(".highlight")),
        highlightColour: strong ? getComputedStyle(strong).color : "",
        head: [...document.querySelectorAll("thead tr")].map((r) => cells(r, "th")),
        rows: [...document.querySelectorAll("tbody tr")].map((r) => cells(r, "td")),
        scrollWidth: document.documentElement.scrollWidth,
        innerWidth: window.innerWidth,
        resources: performance.getEntriesByType("resource").length,
      };`,
    args: [],
  });
  const png = Buffer.from(await call("GET", `${s}/screenshot`), "base64");
  writeFileSync(shot, png);
  const line = (...fields) => console.log(fields.join("\t"));
  line("title", facts.title);
  line("heading", facts.heading);
  line("sub", facts.sub);
  line("highlight", facts.highlight);
  line("highlight-colour", facts.highlightColour);
  for (const h of facts.head) line("head", ...h);
  for (const r of facts.rows) line("row", ...r);
  line("width", facts.scrollWidth, facts.innerWidth);
  line("resources", facts.resources);
  // The PNG's size from its IHDR chunk.
  line("screenshot", png.readUInt32BE(16), png.readUInt32BE(20));
} catch (e) {
  console.error("web_page: " + e.message);
  status = 1;
} finally {
  if (session) await call("DELETE", `/session/${session}`).catch(() => {});
  driver.kill();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
