// Checks the layout of report pages as headless Chromium renders them, from the rendered
// boxes, at a desktop width (1280 px) and a phone's (420 px):
//   - every plot (a joint's figure) fills at least 90% of the width of its container, and
//     each channel's drawing the figure's width but for the value labels' gutter;
//   - no label of a plot (svg text, value labels, row labels, caption) extends past its
//     figure, and the row labels stay over the plot;
//   - the document is no wider than the window (a wide table scrolls inside its box);
//   - the page runs no script and requests nothing but itself: no script element, no
//     console message, no dialog;
//   - on an index of many takes (main.index): its groups in order (could not be read,
//     need a look, nothing to look at), every take's box inside its section and the
//     window, and every link's target a file that exists.
// Pages after --hostile (made to hold markup in joint names, or markup put in by hand
// as a missed escape would) are checked only for running and loading nothing, which the
// pages' Content-Security-Policy ensures.
// Prints one line per page and width; exits 1 after the failures, each on a line.
//
//   node layout.js PAGE.html... [--hostile PAGE.html...] (SHOTS=DIR also saves there,
//   per page and width, the top of the page and its first plot with a finding)
const puppeteer = require("puppeteer-core");
const fs = require("fs");
const path = require("path");

const widths = [1280, 420, 360, 2560];

async function check(browser, file, width, hostile) {
  const page = await browser.newPage();
  const foreign = [], ran = [], blocked = [];
  // A request the policy blocks is made and fails: what counts is what loaded.
  page.on(hostile ? "requestfinished" : "request", (request) => {
    if (request.url() !== "file://" + file) foreign.push(request.url());
  });
  page.on("console", (message) => {
    const text = message.text();
    if (text.includes("violates the following Content Security Policy")) blocked.push(text);
    else ran.push(`console: ${text}`);
  });
  page.on("dialog", async (dialog) => {
    ran.push(`dialog: ${dialog.message()}`);
    await dialog.dismiss();
  });
  await page.setViewport({ width, height: 900 });
  await page.goto("file://" + file, { waitUntil: "load" });
  if (hostile) {
    await new Promise((resolve) => setTimeout(resolve, 300));
    const failures = foreign.map((url) => `the page requested ${url}`)
      .concat(ran.map((what) => `the page ran something: ${what}`));
    await page.close();
    return { failures, figures: 0, marks: 0, wide: 0, blocked: blocked.length };
  }
  const facts = await page.evaluate(() => {
    const failures = [];
    const box = (e) => e.getBoundingClientRect();
    const inside = (inner, outer, slack = 0.5) =>
      inner.left >= outer.left - slack && inner.right <= outer.right + slack &&
      inner.top >= outer.top - slack && inner.bottom <= outer.bottom + slack;
    const figures = [...document.querySelectorAll("figure.plot")];
    for (const figure of figures) {
      const name = figure.querySelector("figcaption b")?.textContent ?? figure.id;
      const container = figure.parentElement;
      const style = getComputedStyle(container);
      const room = container.clientWidth - parseFloat(style.paddingLeft) -
        parseFloat(style.paddingRight);
      const f = box(figure);
      if (f.width < 0.9 * room)
        failures.push(`${name}: the plot is ${f.width} px wide in ${room} px`);
      for (const svg of figure.querySelectorAll("svg")) {
        const s = box(svg);
        if (s.width < f.width - 80)
          failures.push(`${name}: a channel is ${s.width} px wide in a ${f.width} px figure`);
        for (const text of svg.querySelectorAll("text"))
          if (!inside(box(text), s)) failures.push(`${name}: svg text past its svg`);
      }
      const labels = figure.querySelectorAll("figcaption, .cname, .yl span, .xl span, p");
      for (const label of labels) {
        if (!inside(box(label), f))
          failures.push(`${name}: the label '${label.textContent}' extends past its plot`);
      }
      const plot = figure.querySelector("svg");
      for (const label of figure.querySelectorAll(".xl span.row")) {
        const l = box(label), s = box(plot);
        if (l.left < s.left - 0.5 || l.right > s.right + 0.5)
          failures.push(`${name}: the row label ${label.textContent} is not under the plot`);
      }
    }
    const wide = document.documentElement.scrollWidth;
    if (wide > window.innerWidth)
      failures.push(`the document is ${wide} px wide in a ${window.innerWidth} px window`);
    if (document.scripts.length > 0) failures.push("the page has a script");
    const links = [];
    if (document.querySelector("main.index")) {
      const order = [...document.querySelectorAll("main > section")].map((s) => s.id);
      if (order.join(",") !== "unread,look,clean")
        failures.push(`the groups are in the order ${order}`);
      for (const section of document.querySelectorAll("main > section")) {
        const s = box(section);
        for (const item of section.querySelectorAll("li")) {
          const i = box(item);
          if (!inside(i, s) || i.right > window.innerWidth + 0.5)
            failures.push(`the take '${item.textContent.slice(0, 40)}' is outside its box`);
        }
      }
      for (const a of document.querySelectorAll("a[href]")) links.push(a.getAttribute("href"));
    }
    return {
      links,
      failures,
      figures: figures.length,
      marks: document.querySelectorAll("path.jump").length,
      wide,
    };
  });
  for (const url of foreign) facts.failures.push(`the page requested ${url}`);
  for (const what of ran) facts.failures.push(`the page ran something: ${what}`);
  for (const link of facts.links) {
    const target = path.resolve(path.dirname(file), decodeURIComponent(link));
    if (!fs.existsSync(target)) facts.failures.push(`the link ${link} leads nowhere`);
  }
  if (process.env.SHOTS) {
    // The top of the page as the window shows it, and the first plot with a finding.
    const shot = (what) => path.join(process.env.SHOTS,
      `${path.basename(path.dirname(file))}-${width}-${what}.png`);
    const index = await page.$("main.index");
    await page.screenshot({ path: shot("top"), fullPage: Boolean(index) });
    const figure = (await page.$("figure.plot.found")) || (await page.$("figure.plot"));
    if (figure) await figure.screenshot({ path: shot("plot") });
  }
  await page.close();
  return facts;
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  let failed = false;
  try {
    let hostile = false;
    for (const file of process.argv.slice(2)) {
      if (file === "--hostile") {
        hostile = true;
        continue;
      }
      for (const width of hostile ? [1280] : widths) {
        const facts = await check(browser, path.resolve(file), width, hostile);
        console.log(hostile
          ? `${file}: ${facts.blocked} attempts to run or load blocked by the policy`
          : `${file} at ${width} px: ${facts.figures} plots, ${facts.marks} ` +
            `with jump marks, document ${facts.wide} px wide`);
        for (const failure of facts.failures) console.log(`  FAIL ${failure}`);
        failed = failed || facts.failures.length > 0;
      }
    }
  } finally {
    await browser.close();
  }
  process.exit(failed ? 1 : 0);
})().catch((error) => {
  console.log("FAIL " + error);
  process.exit(1);
});
