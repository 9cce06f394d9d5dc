// The values a measurement shows under its name: a distance in mm, an angle at its vertex in degrees,
// a region's area and perimeter (and, in the 2D views, its grey-value statistics once worked out), with
// the decimals each is shown to; and the geometry they come from.

import type { Measurement, Vec3 } from '../store/objects';
import { cross, dot, length, sub } from '../views/vec3';
import { shownName } from './names';

/** Grey-value statistics of a region's samples, in HU (population standard deviation). */
export interface RoiStatistics {
  mean: number;
  max: number;
  min: number;
  std: number;
  count: number;
}

export const distanceOf = (points: readonly Vec3[]): number => length(sub(points[1], points[0]));

/** The angle at the vertex p₁ between p₂ − p₁ and p₃ − p₁, in degrees. */
export function angleOf(points: readonly Vec3[]): number {
  const a = sub(points[1], points[0]);
  const b = sub(points[2], points[0]);
  return (Math.atan2(length(cross(a, b)), dot(a, b)) * 180) / Math.PI;
}

/** The length of the closed polyline through the points. */
export function perimeterOf(points: readonly Vec3[]): number {
  return points.reduce((sum, p, i) => sum + length(sub(points[(i + 1) % points.length], p)), 0);
}

/** The area of a closed polygon in space: |Σ pᵢ × pᵢ₊₁| / 2. */
export function areaOf(points: readonly Vec3[]): number {
  const sum: Vec3 = [0, 0, 0];
  points.forEach((p, i) => {
    const c = cross(p, points[(i + 1) % points.length]);
    for (let k = 0; k < 3; k++) sum[k] += c[k];
  });
  return length(sum) / 2;
}

/** The area of a closed polygon in a plane (the shoelace formula). */
export function planarArea(points: readonly (readonly [number, number])[]): number {
  let twice = 0;
  points.forEach(([x, y], i) => {
    const [nx, ny] = points[(i + 1) % points.length];
    twice += x * ny - nx * y;
  });
  return Math.abs(twice) / 2;
}

/** x to the given decimals, without a minus sign on a value that shows as zero. */
export function decimals(x: number, digits: number): string {
  const text = x.toFixed(digits);
  return /^-0(\.0*)?$/.test(text) ? text.slice(1) : text;
}

/** Where the values are shown: in a 2D view (with the region's area there and its statistics) or in the 3D view. */
export type ValuePlace = { in3d: true } | { in3d: false; area: number; statistics: RoiStatistics | null };

export function statisticsLines(statistics: RoiStatistics): string[] {
  return [
    `Average: ${decimals(statistics.mean, 1)}`, `Max: ${decimals(statistics.max, 0)}`,
    `Min: ${decimals(statistics.min, 0)}`, `Std Dev: ${decimals(statistics.std, 0)}`,
  ];
}

function regionLines(measurement: Measurement, place: ValuePlace): string[] {
  const area = place.in3d ? areaOf(measurement.points) : place.area;
  const lines = [`Area: ${decimals(area, 1)} mm²`, `Perimeter: ${decimals(perimeterOf(measurement.points), 1)} mm`];
  return !place.in3d && place.statistics ? [...lines, ...statisticsLines(place.statistics)] : lines;
}

/** The value lines of a finished measurement (none for the kinds that only show their shape). */
export function valueLines(measurement: Measurement, place: ValuePlace): string[] {
  const coarse = !!measurement.cad;
  if (measurement.kind === 'distance') {
    return [`${decimals(distanceOf(measurement.points), coarse && place.in3d ? 1 : 2)} mm`];
  }
  if (measurement.kind === 'angle') return [`${decimals(angleOf(measurement.points), coarse ? 1 : 2)}°`];
  if (measurement.kind === 'roi') return regionLines(measurement, place);
  return [];
}

/**
 * What a measurement's label says, first line in bold: its name and values; a landmark its name
 * ("Landmark" without one) and an annotation its text ("(Empty)" without one).
 */
export function labelLines(list: readonly Measurement[], measurement: Measurement, place: ValuePlace): string[] {
  if (measurement.kind === 'landmark') return [measurement.text || 'Landmark'];
  if (measurement.kind === 'annotation') return [measurement.text || '(Empty)'];
  return [shownName(list, measurement), ...valueLines(measurement, place)];
}
