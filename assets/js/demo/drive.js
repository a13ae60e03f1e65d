// The demo cloud drive: its listing is a bundled file encrypted with AES (the key and iv come
// from the site's ext in the configuration), decrypted with `aesX` and checked against its MD5
// with `md5X`. Folders have type 0, videos type 10 (the browser plays them); files are bundle
// files that the player fetches from the loopback server.
import {bundleText, bundleUrl, pageOf} from './lib.js';

let ext = {};
let tree = null;  // folder path -> entries

export function init(cfg) {
  ext = cfg.ext;
  return {};
}

async function load() {
  if (tree) return tree;
  const sealed = (await bundleText(ext.listing)).trim();
  const text = aesX('AES/CBC/PKCS7', false, sealed, true, ext.key, ext.iv, false);
  if (md5X(text) !== ext.md5) throw new Error('the drive listing does not match its checksum');
  tree = JSON.parse(text);
  return tree;
}

// One page of a folder (path ends with "/"; "" is the root).
export async function dir(path, pg) {
  const entries = (await load())[path || '/'];
  if (!entries) throw new Error('no such folder: ' + path);
  const page = pageOf(entries, pg, 20);
  return {
    page: page.page,
    pagecount: page.pagecount,
    list: page.list.map((e) => ({
      name: e.name, path: e.path, type: e.type, size: e.size || '', remark: e.remark || '',
      thumb: e.type === 10 ? bundleUrl('media/cover_3.jpg') : '',
    })),
  };
}

// The play data of a file by its path.
export async function file(path) {
  const folder = path.slice(0, path.lastIndexOf('/') + 1);
  const entry = ((await load())[folder] || []).find((e) => e.path === path && e.file);
  if (!entry) throw new Error('no such file: ' + path);
  return {url: bundleUrl(entry.file), header: {}, extra: {}};
}
