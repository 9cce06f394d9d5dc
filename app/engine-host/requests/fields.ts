// Reading request fields into the numbers the engine takes, with the host's checks.
import { HostFailure } from '../failures';

/** A request as it arrives: its kind and the kind's fields. */
export type Req = { kind: string; [field: string]: any };

/** A point given as [x, y, z] or { x, y, z }. */
export type PointLike = ArrayLike<number> | { x: number; y: number; z?: number };

/** A boolean or number as the engine's 0/1 or number. */
export function num(value: unknown): number {
  if (typeof value === 'boolean') return value ? 1 : 0;
  return Number(value);
}

export function flag(value: unknown): number {
  return value ? 1 : 0;
}

function coordinates(point: PointLike, size: 2 | 3): number[] {
  if ('x' in point) return size === 2 ? [point.x, point.y] : [point.x, point.y, point.z ?? NaN];
  return Array.from({ length: size }, (_, i) => (point as ArrayLike<number>)[i]);
}

/** A 3-vector's numbers. */
export function vec3(point: PointLike): number[] {
  return coordinates(point, 3);
}

/** 3D points flattened in order. */
export function flat3(list: readonly PointLike[] = []): number[] {
  return list.flatMap((point) => coordinates(point, 3));
}

/** Screen points (x, y) flattened in order. */
export function flat2(list: readonly PointLike[] = []): number[] {
  return list.flatMap((point) => coordinates(point, 2));
}

/** The numbers of a list that must hold exactly `count`, else the given message. */
export function exactly(list: ArrayLike<number> | undefined, count: number, message: string): number[] {
  if (!list || list.length !== count) throw new HostFailure(message);
  return Array.from(list);
}

export const BOTH_PLACEMENTS = 'Both objects need their 4×4 placement.';
export const EACH_PLACEMENT = 'Each object needs its 4×4 placement.';
export const ONE_PLACEMENT = 'The object needs its 4×4 placement.';

/** A 4×4 placement's 16 numbers. */
export function matrix(list: ArrayLike<number> | undefined, message: string): number[] {
  return exactly(list, 16, message);
}
