// How this page works, fixed when it loads: on files from this computer ("local") or on a patient's
// record ("record", opened with ?patient=<uuid> and optionally &series=<uid>).

export type AppMode =
  | { kind: 'local' }
  | { kind: 'record'; patient: string; series: string | null };

export function modeOf(search: string): AppMode {
  const query = new URLSearchParams(search);
  const patient = query.get('patient');
  if (patient === null || patient === '') return { kind: 'local' };
  const series = query.get('series');
  return { kind: 'record', patient, series: series === '' ? null : series };
}
