// The Map page's projection: equirectangular (longitude and latitude in proportion, as
// EPSG:4326 draws them), so that a polar pass stays whole, and the cut of a track where it
// crosses the antimeridian. Pure functions of numbers, for the page and its test.

// A view: the longitude and latitude at the canvas's middle, and the zoom (1: the whole Earth
// across the canvas's width). Canvas pixels of `width` by `height`.
export function project(view, width, height, longitude, latitude) {
  const scale = (width / 360) * view.zoom;
  return [width / 2 + (longitude - view.longitude) * scale, height / 2 - (latitude - view.latitude) * scale];
}

export function unproject(view, width, height, x, y) {
  const scale = (width / 360) * view.zoom;
  return [view.longitude + (x - width / 2) / scale, view.latitude - (y - height / 2) / scale];
}

// A view kept within the Earth: the zoom from 1 to 64, the middle where the map still fills
// the canvas (or at the Earth's middle where it cannot).
export function clampView(view, width, height) {
  const zoom = Math.min(64, Math.max(1, Number.isFinite(view.zoom) ? view.zoom : 1));
  const halfWidth = 180 / zoom;
  const halfHeight = (180 / zoom) * (height / width);
  const clamp = (value, half, edge) => (half >= edge ? 0 : Math.min(edge - half, Math.max(half - edge, value)));
  return {
    longitude: clamp(Number.isFinite(view.longitude) ? view.longitude : 0, halfWidth, 180),
    latitude: clamp(Number.isFinite(view.latitude) ? view.latitude : 0, halfHeight, 90),
    zoom,
  };
}

// A track of [longitude, latitude] points (degrees, longitudes in [-180, 180]) cut into lines
// that do not cross the antimeridian: where two points lie more than 180° of longitude apart,
// the shorter way between them crosses it, and each side ends at ±180° at the latitude
// interpolated along that way.
export function splitAtAntimeridian(points) {
  const lines = [];
  let line = [];
  for (let i = 0; i < points.length; i++) {
    const [lon, lat] = points[i];
    if (line.length) {
      const [lon0, lat0] = line[line.length - 1];
      if (Math.abs(lon - lon0) > 180) {
        // Eastward over +180 (lon0 > 0, lon < 0), or westward over -180.
        const east = lon0 > lon;
        const edge = east ? 180 : -180;
        const unwrapped = east ? lon + 360 : lon - 360;
        const f = (edge - lon0) / (unwrapped - lon0);
        const latAtEdge = lat0 + f * (lat - lat0);
        if (lon0 !== edge) line.push([edge, latAtEdge]);
        lines.push(line);
        line = [[-edge, latAtEdge]];
      }
    }
    line.push([lon, lat]);
  }
  if (line.length) lines.push(line);
  return lines;
}

// A ring's longitudes made continuous (each within 180° of the one before), so that a ring
// over the antimeridian can be filled once at each of its copies a turn apart.
export function unwrapRing(ring) {
  const out = [];
  let shift = 0;
  for (let i = 0; i < ring.length; i++) {
    if (i > 0) {
      const step = ring[i][0] - ring[i - 1][0];
      if (step > 180) shift -= 360;
      else if (step < -180) shift += 360;
    }
    out.push([ring[i][0] + shift, ring[i][1]]);
  }
  return out;
}
