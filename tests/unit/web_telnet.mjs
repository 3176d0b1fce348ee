// Runs the web page's Telnet filter (share/cardix/web/telnet.js) on cases
// from standard input, one a line: "start|" or "|" first (whether the page
// opened with its own requests), then the door's bytes as hex chunks split
// by spaces, then "|" and the keys typed, in hex. Prints one line a case:
// the data for the screen, the answers to the door (after the opening) and
// the keys as sent, each in hex (or "-" for none), split by spaces.
//   node web_telnet.mjs TELNET.JS
import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";
import vm from "node:vm";

const context = { globalThis: {}, Uint8Array };
vm.runInNewContext(readFileSync(process.argv[2], "utf8"), context);
const TelnetFilter = context.globalThis.TelnetFilter;

const bytes = (hex) => Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16));
const hex = (list) => list.map((b) => b.toString(16).padStart(2, "0")).join("") || "-";

for await (const line of createInterface({ input: process.stdin })) {
  const [opening, chunks, keys] = line.split("|");
  const replies = [];
  const filter = new TelnetFilter((b) => replies.push(...b));
  const start = opening === "start" ? hex([...filter.start()]) : "-";
  const data = [];
  for (const chunk of chunks.split(" ").filter((c) => c)) data.push(...filter.receive(bytes(chunk)));
  const sent = [...filter.send(bytes(keys || ""))];
  console.log([start, hex(data), hex(replies), hex(sent)].join(" "));
}
