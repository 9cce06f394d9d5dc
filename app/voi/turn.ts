// The free turn of VOI Settings: three angles in degrees, about the patient's x, y and z axes in that order,
// composed into the 3×3 turn (row by row) the engine resamples the volume with.

type Mat3 = number[][];

const multiply = (a: Mat3, b: Mat3): Mat3 =>
  a.map((row) => b[0].map((_, j) => row.reduce((sum, value, k) => sum + value * b[k][j], 0)));

function about(axis: number, degrees: number): Mat3 {
  const angle = (degrees * Math.PI) / 180;
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  const [i, j] = [(axis + 1) % 3, (axis + 2) % 3];
  const turn = [[1, 0, 0], [0, 1, 0], [0, 0, 1]];
  turn[i][i] = c;
  turn[i][j] = -s;
  turn[j][i] = s;
  turn[j][j] = c;
  return turn;
}

/** The turn about x, then y, then z (R = Rz · Ry · Rx), row by row. */
export function turnMatrix(degrees: [number, number, number]): number[] {
  const [x, y, z] = degrees;
  return multiply(about(2, z), multiply(about(1, y), about(0, x))).flat();
}
