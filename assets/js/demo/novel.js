// The demo novel site: books from a bundled JSON list, chapter texts served GBK-encoded by the
// loopback server and decoded with `gbk`, the audio book's chapters as bundle files, and the
// last chapter read kept in `local` storage.
import {bundleJson, bundleUrl, pageOf, playLists} from './lib.js';

let ext = {};
let books = null;

export function init(cfg) {
  ext = cfg.ext;
  return {};
}

async function load() {
  if (!books) books = await bundleJson(ext.books);
  return books;
}

function item(b) {
  return {book_id: b.id, book_name: b.name, book_pic: bundleUrl(b.cover), book_remarks: b.remarks};
}

export async function home(filter) {
  return {class: [{type_id: 'novel', type_name: '小说'}, {type_id: 'audio', type_name: '有声书'}]};
}

export async function category(tid, pg, filter, extend) {
  const page = pageOf((await load()).filter((b) => b.type === tid), pg, 2);
  return {...page, list: page.list.map(item)};
}

// A book's play lists: its one list of chapter files, or, for a book of volumes, one list per
// volume of chapters that the site writes itself ("gen:<book>:<number>", numbered on across
// the volumes).
function chapterLists(b) {
  if (!b.volumes) return {'正文': b.chapters.map((c) => ({name: c.name, id: c.file}))};
  const lists = {};
  let number = 0;
  for (const volume of b.volumes) {
    lists[volume.name] = [];
    for (let i = 0; i < volume.count; ++i) {
      number += 1;
      lists[volume.name].push({name: '第' + number + '章', id: 'gen:' + b.id + ':' + number});
    }
  }
  return lists;
}

// The text of a written chapter: its title and a few lines that name it.
function writtenChapter(b, number) {
  const lines = ['第' + number + '章', ''];
  for (let i = 1; i <= 6; ++i)
    lines.push('　　' + b.name + '第' + number + '章的第' + i + '段：河水照旧向东流去。');
  return lines.join('\n');
}

export async function detail(id) {
  const b = (await load()).find((b) => b.id === id);
  if (!b) return {list: []};
  const last = await local.get('demo_novel', 'last_' + id);
  const lists = playLists(chapterLists(b));
  return {
    list: [{
      ...item(b),
      book_remarks: last ? '上次读到：' + last : b.remarks,
      book_director: b.author,
      book_actor: b.reader || '',
      book_content: b.intro,
      audio: b.type === 'audio' ? 1 : 0,
      volumes: lists.from,
      urls: lists.urls,
    }],
  };
}

export async function play(flag, id, flags) {
  if (id.startsWith('media/')) return {url: bundleUrl(id), header: {}};
  if (id.startsWith('gen:')) {
    const [, bookId, number] = id.split(':');
    const book = (await load()).find((b) => b.id === bookId);
    if (!book) throw new Error('no such book: ' + bookId);
    await local.set('demo_novel', 'last_' + book.id, '第' + number + '章');
    return {content: writtenChapter(book, number)};
  }
  // The site serves its chapters in GBK: fetch the bytes, decode them here.
  const reply = await req(bundleUrl('demo/novel/' + id), {buffer: 1});
  if (reply.code !== 200) throw new Error('chapter ' + id + ': HTTP ' + reply.code);
  const content = await gbk.decode(reply.content);
  const book = (await load()).find((b) => b.chapters.some((c) => c.file === id));
  await local.set('demo_novel', 'last_' + book.id, book.chapters.find((c) => c.file === id).name);
  return {content};
}

export async function search(wd, quick, pg) {
  const found = (await load()).filter((b) => b.name.includes(wd) || b.author.includes(wd));
  const page = pageOf(found, pg, 2);
  return {...page, list: page.list.map(item)};
}
