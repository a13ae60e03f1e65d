// The cheerio side of the HTML benchmarks: the same work on the same page, timed the same way.
// Usage: node cheerio_bench.js <cheerio install prefix> <page file> <rounds> <read> <selector>...
// <read> is what is read of every match beside its text: "outerHTML" or an attribute name.
'use strict';
const fs = require('fs');
const path = require('path');

const [prefix, pageFile, roundsText, read, ...selectors] = process.argv.slice(2);
const cheerio = require(path.join(prefix, 'node_modules', 'cheerio'));
const page = fs.readFileSync(pageFile, 'utf8');
const rounds = Number(roundsText);
const warmups = 3;

function work() {
    const $ = cheerio.load(page);
    const second = read === 'outerHTML' ? (el) => $.html(el) : (el) => $(el).attr(read) || '';
    let matches = 0;
    let bytes = 0;
    for (const selector of selectors) {
        $(selector).each((i, el) => {
            bytes += $(el).text().length + second(el).length;
            matches += 1;
        });
    }
    return { matches, bytes };
}

const times = [];
let result;
for (let i = 0; i < warmups + rounds; ++i) {
    const start = process.hrtime.bigint();
    result = work();
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    if (i >= warmups) times.push(ms);
}
times.sort((a, b) => a - b);
console.log(`median_ms=${times[Math.floor(times.length / 2)]} matches=${result.matches} ` +
            `chars=${result.bytes}`);
