// The demo video site: its catalogue is a bundled HTML page read with JSDom, its categories
// have filters and several pages, a detail has two play sources, and the clips are bundle files
// that the player fetches from the loopback server.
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

// One filter group: "全部" (all, value "") and the given values.
function filter(key, name, values) {
  return {key, name, init: '', value: [{n: '全部', v: ''}, ...values.map((v) => ({n: v, v}))]};
}

export async function home(filterFlag) {
  const {types, videos} = await load();
  const years = [...new Set(videos.map((v) => v.year))].sort().reverse();
  const genres = [...new Set(videos.map((v) => v.genre))];
  const filters = {};
  for (const t of types) filters[t.id] = [filter('year', '年份', years), filter('genre', '类型', genres)];
  return {
    class: types.map((t) => ({type_id: t.id, type_name: t.name})),
    filters,
    list: videos.slice(0, 6).map(item),
  };
}

export async function category(tid, pg, filterFlag, extend) {
  const {videos} = await load();
  const chosen = videos.filter((v) => v.type === tid &&
                               (!extend.year || v.year === extend.year) &&
                               (!extend.genre || v.genre === extend.genre));
  const page = pageOf(chosen, pg, ext.pageSize);
  return {...page, list: page.list.map(item)};
}

export async function detail(id) {
  const {types, videos} = await load();
  const v = videos.find((v) => v.id === id);
  if (!v) return {list: []};
  // Two play sources: two H.264 episodes, and one Matroska clip with two audio tracks and
  // a subtitle track.
  const lists = playLists({
    '高清': [{name: '第1集', id: 'media/clip_1.mp4'}, {name: '第2集', id: 'media/clip_2.mp4'}],
    '双音轨': [{name: '正片', id: 'media/clip_multi.mkv'}],
  });
  return {
    list: [{
      ...catalogueDetail(types, v),
      vod_play_from: lists.from,
      vod_play_url: lists.urls,
    }],
  };
}

export function play(flag, id, flags) {
  return {parse: 0, url: bundleUrl(id), header: {}};
}

export async function search(wd, quick, pg) {
  const {videos} = await load();
  const found = videos.filter((v) => v.name.includes(wd) || v.intro.includes(wd));
  const page = pageOf(found, pg, ext.pageSize);
  return {...page, list: page.list.map(item)};
}
