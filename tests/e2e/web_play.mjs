// Drives the game's web page in headless Chromium through chromedriver (both
// on the loopback address, a fresh empty profile, an emulated phone screen),
// for a test that plays through it. Commands come one a line on standard
// input; each answer is a block of lines ending with a line ".":
//   rows                 row <text> for each of the terminal's 25 rows (from
//                        xterm.js's buffer), then state <page state> <its
//                        status line>
//   wait <seconds> <text>  ok (or timeout) when a row holds the text, then
//                        the rows as above
//   keys <json string>   ok: the keys typed into xterm.js's text field, as
//                        WebDriver sends them (\uE007 Enter, \uE00C Esc,
//                        \uE012..\uE015 left, up, right, down), once the
//                        door answered them and was quiet for 150 ms
//                        (quiet: the answer did not come in 10 s)
//   button <label>       ok: the page's key button of that label pressed,
//                        and the door's answer as with keys
//   facts [text]         width <scrollWidth> <innerWidth> <screen's width>,
//                        font <size>, controls <count>, replacements
//                        <count> (in all the page ever drew: C0 bytes other
//                        than ESC CR LF BS BEL, and U+FFFD), found <count>
//                        (how often it drew the text)
//   shot <path>          screenshot <width> <height>, the PNG written
// An error ends an answer with "error <message>" before the ".".
//   node web_play.mjs URL WIDTH HEIGHT [any-certificate]
// (any-certificate: the browser takes a certificate it cannot check, the
// test's own.)
import { writeFileSync } from "node:fs";
import { createInterface } from "node:readline";

import { openPhoneBrowser, sleep } from "./webdriver.mjs";

const [url, width, height, certificate] = process.argv.slice(2);
if (!height) {
  console.error("usage: node web_play.mjs URL WIDTH HEIGHT");
  process.exit(2);
}

let browser = null;
const call = (method, path, body) => browser.call(method, path, body);
const s = () => browser.path;
const run = (script, args = []) => call("POST", `${s()}/execute/sync`, { script, args });
const out = (...fields) => process.stdout.write(fields.join(" ") + "\n");

async function rows() {
  const page = await run(
    "const p = window.cardix || {}; return { rows: p.rows ? p.rows() : [], state: p.state || '', " +
      "status: document.getElementById('status').textContent };"
  );
  for (const r of page.rows) out("row", r);
  out("state", page.state, page.status);
  return page.rows;
}

// Waits until more than `before` bytes came from the door and then nothing
// for 150 ms: the door sits in its next wait.
async function settle(before) {
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline) {
    const quiet = await run(
      "const p = window.cardix; return p.received > arguments[0] && performance.now() - p.lastReceived >= 150;",
      [before]
    );
    if (quiet) return true;
    await sleep(30);
  }
  return false;
}

async function command(line) {
  const space = line.indexOf(" ");
  const verb = space < 0 ? line : line.slice(0, space);
  const rest = space < 0 ? "" : line.slice(space + 1);
  if (verb === "rows") {
    await rows();
  } else if (verb === "wait") {
    const at = rest.indexOf(" ");
    const seconds = Number(rest.slice(0, at));
    const text = rest.slice(at + 1);
    const deadline = Date.now() + seconds * 1000;
    let found = false;
    while (!found && Date.now() < deadline) {
      found = await run(
        "const p = window.cardix; return !!(p && p.rows && p.rows().some((r) => r.includes(arguments[0])));",
        [text]
      );
      if (!found) await sleep(50);
    }
    out(found ? "ok" : "timeout");
    await rows();
  } else if (verb === "keys") {
    const field = await call("POST", `${s()}/element`, {
      using: "css selector",
      value: ".xterm-helper-textarea",
    });
    const before = await run("return window.cardix.received;");
    await call("POST", `${s()}/element/${Object.values(field)[0]}/value`, { text: JSON.parse(rest) });
    out((await settle(before)) ? "ok" : "quiet");
  } else if (verb === "button") {
    const button = await call("POST", `${s()}/element`, {
      using: "xpath",
      value: `//div[@id='keys']/button[normalize-space(.)='${rest}' or @aria-label='${rest}']`,
    });
    const before = await run("return window.cardix.received;");
    await call("POST", `${s()}/element/${Object.values(button)[0]}/click`, {});
    out((await settle(before)) ? "ok" : "quiet");
  } else if (verb === "facts") {
    const f = await run(`
      const p = window.cardix;
      const text = p.written || "";
      const screen = document.querySelector(".xterm-screen") || document.getElementById("screen");
      return {
        scrollWidth: document.documentElement.scrollWidth,
        innerWidth: window.innerWidth,
        screenWidth: Math.round(screen.getBoundingClientRect().width),
        font: p.term ? p.term.getOption("fontSize") : 0,
        controls: (text.match(/[\\x00-\\x06\\x0e-\\x1a\\x1c-\\x1f\\x0b\\x0c\\x7f]/g) || []).length,
        replacements: (text.match(/\\ufffd/g) || []).length,
        found: arguments[0] ? text.split(arguments[0]).length - 1 : 0,
      };`, [rest]);
    out("width", f.scrollWidth, f.innerWidth, f.screenWidth);
    out("font", f.font);
    out("controls", f.controls);
    out("replacements", f.replacements);
    out("found", f.found);
  } else if (verb === "shot") {
    const png = Buffer.from(await call("GET", `${s()}/screenshot`), "base64");
    writeFileSync(rest, png);
    out("screenshot", png.readUInt32BE(16), png.readUInt32BE(20));
  } else {
    throw new Error("unknown command " + verb);
  }
}

let status = 0;
try {
  // The test's own certificate, which the browser cannot check.
  const extra = certificate === "any-certificate" ? ["--ignore-certificate-errors"] : [];
  browser = await openPhoneBrowser(width, height, extra);
  await call("POST", `${s()}/url`, { url });
  out("ready");
  out(".");
  for await (const line of createInterface({ input: process.stdin })) {
    try {
      await command(line);
    } catch (e) {
      out("error", e.message.replace(/\n/g, " "));
    }
    out(".");
  }
} catch (e) {
  console.error("web_play: " + e.message);
  status = 1;
} finally {
  if (browser) await browser.close();
}
process.exit(status);
