// What the demo sites share: where the app's bundle is, how to read it, and paging.
//
// The bundle's files are served read-only by the loopback server's /assets route, so players,
// pictures and `req` reach them by plain http addresses. Texts of the bundle are also read
// directly with `req` of an "assets://" address.

// "http://127.0.0.1:<port>", the loopback server: the part of one of its proxy addresses before
// "/jp/". Asked anew each time, since the server may be re-bound on another port.
export function loopbackBase() {
  return js2Proxy(false, '0', 'demo', '', {}).split('/jp/')[0];
}

// The http address of a bundle file ("media/cover_1.jpg").
export function bundleUrl(path) {
  return loopbackBase() + '/assets/' + path;
}

// A bundled text, and a bundled JSON document.
export async function bundleText(path) {
  return (await req('assets://' + path, {})).content;
}
export async function bundleJson(path) {
  return JSON.parse(await bundleText(path));
}

// One page (from 1) of a list, in the form the category and search replies take.
export function pageOf(items, page, size) {
  const pagecount = Math.max(1, Math.ceil(items.length / size));
  const list = items.slice((page - 1) * size, page * size);
  return {page, pagecount, limit: size, total: items.length, list};
}

// The play-list texts of a detail: names joined by "$$$", and per list its entries "name$id"
// joined by "#", the lists joined by "$$$".
export function playLists(lists) {
  const names = Object.keys(lists);
  return {
    from: names.join('$$$'),
    urls: names.map((name) => lists[name].map((e) => e.name + '$' + e.id).join('#')).join('$$$'),
  };
}

// The demo video catalogue, a bundled HTML page read with JSDom: its types and videos.
export async function loadCatalogue(path) {
  const dom = new JSDom(await bundleText(path));
  const types = dom.querySelectorAll('#types a').map((a) => ({
    id: a.attributes['data-type'], name: a.text.trim(),
  }));
  const videos = dom.querySelectorAll('li.video').map((li) => ({
    id: li.attributes['data-id'],
    type: li.attributes['data-type'],
    year: li.attributes['data-year'],
    genre: li.attributes['data-genre'],
    cover: li.querySelector('img').attributes.src,
    name: li.querySelector('h3').text.trim(),
    remarks: li.querySelector('.remarks').text.trim(),
    intro: li.querySelector('.intro').text.trim(),
  }));
  return {types, videos};
}

// The catalogue at the path `pathOf` gives, read once on first use.
export function cachedCatalogue(pathOf) {
  let catalogue = null;
  return async () => {
    if (!catalogue) catalogue = await loadCatalogue(pathOf());
    return catalogue;
  };
}

// The list item of a catalogue video.
export function catalogueItem(v) {
  return {vod_id: v.id, vod_name: v.name, vod_pic: bundleUrl(v.cover), vod_remarks: v.remarks};
}

// The detail record of a catalogue video, before its play lists and the site's own additions.
export function catalogueDetail(types, v) {
  return {
    ...catalogueItem(v),
    type_name: types.find((t) => t.id === v.type).name,
    vod_year: v.year,
    vod_area: '演示',
    vod_type: v.genre,
    vod_content: v.intro,
  };
}
