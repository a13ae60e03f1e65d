// The demo comic site: comics from a bundled JSON list, the page pictures as bundle files. Its
// chapter ids are opaque tokens, as many sites make them: the comic and chapter encrypted with
// Triple DES by `desX`, and decrypted again when a chapter is opened.
import {bundleJson, bundleUrl, pageOf, playLists} from './lib.js';

const KEY = 'demo-comic-key-24-bytes!';  // 24 bytes: three-key Triple DES
const IV = 'comic-iv';                   // 8 bytes, one DES block
const STATES = [{type_id: 'serial', type_name: '连载'}, {type_id: 'finished', type_name: '完结'}];

let ext = {};
let comics = null;

export function init(cfg) {
  ext = cfg.ext;
  return {};
}

async function load() {
  if (!comics) comics = await bundleJson(ext.comics);
  return comics;
}

const seal = (data) => desX('DESede/CBC/PKCS7', true, JSON.stringify(data), false, KEY, IV, true);
const unseal = (token) => JSON.parse(desX('DESede/CBC/PKCS7', false, token, true, KEY, IV, false));

function item(c) {
  return {book_id: c.id, book_name: c.name, book_pic: bundleUrl(c.cover), book_remarks: c.remarks};
}

export function home(filter) {
  return {class: STATES};
}

export async function category(tid, pg, filter, extend) {
  const page = pageOf((await load()).filter((c) => c.state === tid), pg, 1);
  return {...page, list: page.list.map(item)};
}

export async function detail(id) {
  const c = (await load()).find((c) => c.id === id);
  if (!c) return {list: []};
  const chapters = c.chapters.map((ch, i) => ({name: ch.name, id: seal({comic: c.id, chapter: i})}));
  const lists = playLists({'正篇': chapters});
  return {
    list: [{
      ...item(c),
      book_director: c.author,
      book_content: c.intro,
      volumes: lists.from,
      urls: lists.urls,
    }],
  };
}

export async function play(flag, id, flags) {
  const {comic, chapter} = unseal(id);
  const c = (await load()).find((c) => c.id === comic);
  return {content: c.chapters[chapter].pages.map(bundleUrl)};
}

export async function search(wd, quick, pg) {
  const found = (await load()).filter((c) => c.name.includes(wd) || c.intro.includes(wd));
  const page = pageOf(found, pg, 2);
  return {...page, list: page.list.map(item)};
}
