// The demo's second video site: the catalogue of the first one in every card shape a site can
// ask for (landscape, row, text and circle cards), a section whose items open sub-categories,
// and details with director and actor rows, links in their texts, guess-you-like items and the
// `detail` flag. Its search answers too, so a search shows one tab per site. The same script
// serves the demo's index site and its push site.
import {
  bundleUrl, cachedCatalogue, catalogueDetail, catalogueItem as item, pageOf, playLists,
} from './lib.js';

let ext = {};

export function init(cfg) {
  ext = cfg.ext;
  return {};
}

// {types: [{id, name}], videos: [...]}, read once.
const load = cachedCatalogue(() => ext.catalogue);

// The categories and the card layout each asks for.
const shapes = [
  {type_id: 'land', type_name: '横图', land: 1, ratio: 1.48},
  {type_id: 'rows', type_name: '行卡', tline: 102, lratio: 2.5},
  {type_id: 'text', type_name: '文字', tline: -2},
  {type_id: 'circle', type_name: '圆图', circle: 1, ratio: 1},
  {type_id: 'sections', type_name: '分区'},
];

export function home(filterFlag) {
  return {class: shapes};
}

export async function category(tid, pg, filterFlag, extend) {
  const {types, videos} = await load();
  if (tid === 'sections') {
    // One item per type of the catalogue; a tap opens that type as a sub-category.
    const sections = types.map((t) => ({
      vod_id: 'section_' + t.id, vod_name: t.name, vod_pic: '', vod_remarks: '分区',
      cate: {type_id: t.id, type_name: t.name},
    }));
    return {page: 1, pagecount: 1, list: sections};
  }
  const chosen = shapes.some((s) => s.type_id === tid) ? videos : videos.filter((v) => v.type === tid);
  const page = pageOf(chosen, pg, ext.pageSize);
  return {...page, list: page.list.map(item)};
}

// As the push site: a text "demo:<video id>" copied to the clipboard names a video.
const pushed = /^demo:(v\d+)$/;

export function support(text) {
  return pushed.test(text.trim());
}

export async function detail(id) {
  const {types, videos} = await load();
  const wanted = pushed.test(id.trim()) ? id.trim().match(pushed)[1] : id;
  const v = videos.find((v) => v.id === wanted);
  if (!v) return {list: []};
  const others = videos.filter((o) => o.id !== v.id).slice(0, 6);
  const lists = playLists({'高清': [{name: '正片', id: 'media/clip_1.mp4'}]});
  return {
    list: [{
      ...catalogueDetail(types, v),
      vod_director: '[a=s:林远/]林远[/a]',
      vod_actor: '[a=s:周晴/]周晴[/a] / [a=s:陈默/]陈默[/a]',
      vod_content: v.intro + ' 同系列：[a=d:' + others[0].id + '/]' + others[0].name + '[/a]',
      vod_play_from: lists.from,
      vod_play_url: lists.urls,
      detail: 1,
      likes: others.map(item),
    }],
  };
}

export function play(flag, id, flags) {
  return {parse: 0, url: bundleUrl(id), header: {}};
}

export async function search(wd, quick, pg) {
  const {videos} = await load();
  const found = videos.filter((v) => v.name.includes(wd));
  const page = pageOf(found, pg, ext.pageSize);
  return {...page, list: page.list.map(item)};
}
