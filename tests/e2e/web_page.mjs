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
import { writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";

import { openPhoneBrowser } from "./webdriver.mjs";

const [page, width, height, shot] = process.argv.slice(2);
if (!shot) {
  console.error("usage: node web_page.mjs PAGE.html WIDTH HEIGHT SHOT.png");
  process.exit(2);
}

let browser = null;
let status = 0;
try {
  browser = await openPhoneBrowser(width, height);
  const { call } = browser;
  const s = browser.path;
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
  if (browser) await browser.close();
}
process.exit(status);
