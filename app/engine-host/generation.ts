// The generation counter: how long asynchronous engine work (the AI segmentation, the
// cloud exchange) notices that the scan changed under it and gives up quietly.

/** Request kinds that change the voxel grid, and the AI cancellation: each advances the counter. */
const ADVANCING_KINDS = new Set([
  'reset', 'buildVolume', 'crop', 'flipZ', 'rotate90', 'orient', 'sculpt', 'sculptUndo', 'aiCancel',
]);

/** What was last exported of the scan for the cloud, and under which run. */
export interface ScanExport {
  identity: string;
  dims: [number, number, number];
  crc32: number;
}

export class Generation {
  private counter = 0;
  private lastExport: { run: number; info: ScanExport } | null = null;

  /** Starts a run: advances the counter and gives the run its number. */
  begin(): number {
    this.counter += 1;
    return this.counter;
  }

  /** Whether the run is still the current one. */
  holds(run: number): boolean {
    return this.counter === run;
  }

  /** Called before every synchronous request: grid-changing kinds supersede every run. */
  handling(kind: string): void {
    if (ADVANCING_KINDS.has(kind)) this.counter += 1;
  }

  /** Records the scan last exported for the cloud under a run. */
  exports(run: number, info: ScanExport): void {
    this.lastExport = { run, info };
  }

  /** The export record for an identity, only while its run is still current. */
  installs(identity: string): ScanExport | null {
    const last = this.lastExport;
    if (!last || !this.holds(last.run) || last.info.identity !== identity) return null;
    return last.info;
  }

  get value(): number {
    return this.counter;
  }
}
