// Headless Chromium through chromedriver for the page tests: both on the
// loopback address, a fresh empty profile, an emulated phone screen.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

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

// Starts chromedriver and one browser session on a phone's screen of
// width x height pixels (the page's viewport meta decides the layout width),
// with `extraArgs` for the browser. Gives { call(method, path, body) (a
// WebDriver command; throws with the driver's answer when it fails), path
// (the session's own prefix), close() }. A failure to start closes what it
// started and throws.
export async function openPhoneBrowser(width, height, extraArgs = []) {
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
  async function close() {
    if (session) await call("DELETE", `/session/${session}`).catch(() => {});
    driver.kill();
    rmSync(profile, { recursive: true, force: true });
  }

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
      ...extraArgs,
    ];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    const created = await call("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "goog:chromeOptions": {
            args,
            mobileEmulation: {
              deviceMetrics: { width: Number(width), height: Number(height), pixelRatio: 1, mobile: true },
            },
          },
        },
      },
    });
    session = created.sessionId;
  } catch (e) {
    await close();
    throw e;
  }
  return { call, path: `/session/${session}`, close };
}
