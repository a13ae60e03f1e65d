// The demo music site: albums from a bundled JSON list. Its tracks are played through the
// site's own proxy: `play` hands out a js2Proxy address, and `proxy` relays the bundle file into
// a proxy stream with `req`, passing the player's range requests on, so the player can seek.
import {bundleJson, bundleUrl, pageOf, playLists} from './lib.js';

let cfg = {};
let albums = null;

export function init(c) {
  cfg = c;
  return {};
}

async function load() {
  if (!albums) albums = await bundleJson(cfg.ext.albums);
  return albums;
}

function item(a) {
  return {book_id: a.id, book_name: a.name, book_pic: bundleUrl(a.cover), book_remarks: a.remarks};
}

export function home(filter) {
  return {class: [{type_id: 'light', type_name: '轻音乐'}, {type_id: 'night', type_name: '夜曲'}]};
}

export async function category(tid, pg, filter, extend) {
  const page = pageOf((await load()).filter((a) => a.genre === tid), pg, 10);
  return {...page, list: page.list.map(item)};
}

export async function detail(id) {
  const a = (await load()).find((a) => a.id === id);
  if (!a) return {list: []};
  const lists = playLists({'专辑曲目': a.tracks.map((t) => ({name: t.name, id: t.file}))});
  return {
    list: [{
      ...item(a),
      book_actor: a.artist,
      book_content: a.intro,
      audio: 1,
      volumes: lists.from,
      urls: lists.urls,
    }],
  };
}

export function play(flag, id, flags) {
  return {url: js2Proxy(false, String(cfg.stype), cfg.skey, id, {}), header: {}};
}

export async function search(wd, quick, pg) {
  const found = (await load()).filter(
      (a) => a.name.includes(wd) || a.tracks.some((t) => t.name.includes(wd)));
  const page = pageOf(found, pg, 10);
  return {...page, list: page.list.map(item)};
}

// The loopback server's call for a js2Proxy address of this site: `url` is the address given to
// js2Proxy split at "/", `request` the player's request headers.
export function proxy(url, headers, request) {
  const stream = new JSProxyStream();
  const ask = request.range ? {Range: request.range} : {};
  // Not awaited: `req` gives the stream its head, then writes the body as it arrives.
  req(bundleUrl(url.join('/')), {headers: ask, buffer: 3, stream});
  return {buffer: 3, content: stream};
}
