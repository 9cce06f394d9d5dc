// The case record: every field of the open case with its start value, and which fields a newly
// opened case resets, which the undo history covers and which autosave watches.

import type { Implant, Measurement, Nerve, Pin, ReferencePlane, ScanObject, ToothMarker, Vec3 } from './objects';

export type { Implant, Measurement, Nerve, Pin, ReferencePlane, ScanObject, ToothMarker, Vec3 } from './objects';

export type Mat3 = [number, number, number, number, number, number, number, number, number];

/** The description the engine gives of a volume it has built. */
export interface VolumeDescription {
  dims: Vec3;
  spacing: Vec3;
  origin: Vec3;
  axes: [Vec3, Vec3, Vec3];
  huMin: number;
  huMax: number;
  modality: string;
  studyDate: string;
  patientName: string;
  seriesUid: string;
  fingerprint: string;
  warnings: string[];
  reduced?: number;
}

/** The open volume: its description, the edits made to it and the reduction it was read at. */
export interface CaseVolume extends VolumeDescription {
  edits: { ops: unknown[]; readDims: Vec3 };
}

export interface GreyWindow {
  center: number;
  width: number;
}

export interface TransferPoint {
  hu: number;
  rgb: Vec3;
  alpha: number;
}

export interface TransferFunction {
  points: TransferPoint[];
  shading: string;
  template: string | null;
  mode: string;
}

export type CaseStatus = 'empty' | 'loading' | 'ready';
export type Jaw = 'maxilla' | 'mandible';

export interface CaseState {
  generation: number;
  aiGeneration: number | null;
  aiAnswers: unknown[];
  caseId: string | null;
  volumeKey: string | null;
  savedAt: number | null;
  status: CaseStatus;
  progress: string;
  error: string | null;
  volume: CaseVolume | null;
  bone: unknown;
  arch: Jaw;
  curve: unknown;
  s: number;
  axialOffset: number;
  tanOffset: number;
  panoOffset: number;
  crossTurn: number;
  crossTilt: number;
  tanTurn: number;
  axialRot: Mat3;
  zoom: Record<string, unknown>;
  slab: Record<string, unknown>;
  multi: Record<string, unknown>;
  stepLayouts: Record<string, unknown>;
  maximized: unknown;
  buttonsView: unknown;
  cursor: unknown;
  ruler: unknown;
  library: unknown;
  teethWizard: unknown;
  design: unknown;
  modelDesign: unknown;
  trim: unknown;
  sculpt: unknown;
  meshPoints: unknown;
  sculptHistory: unknown;
  voiLayoutBefore: unknown;
  cadBefore: unknown;
  selected: unknown;
  selectedPin: unknown;
  selectedScan: string | null;
  /** A canal shown while the user is asked which side it is. */
  nervePreview: Pick<Nerve, 'points' | 'diameter'> | null;
  drawingNerve: string | null;
  pickedPoint: unknown;
  planeNormal: unknown;
  wlMode: boolean;
  info: boolean;
  drawingArch: boolean;
  mprTurn: { mprAxial: Mat3; mprCoronal: Mat3; mprSagittal: Mat3 };
  step: string;
  tf: TransferFunction;
  report: Record<string, unknown>;
  moving: string[];
  show3d: Record<string, boolean>;
  window: GreyWindow;
  implants: Implant[];
  pins: Pin[];
  nerves: Nerve[];
  aiRuns: unknown[];
  scans: ScanObject[];
  removedSources: string[];
  measurements: Measurement[];
  waxups: unknown[];
  toothMarkers: ToothMarker[];
  referencePlanes: ReferencePlane[];
  panoHeight: number;
  tool: string;
  showBone: boolean;
  boneIso: number;
  layout: string;
  fullscreenView: string;
  libraryLayout: string;
}

export type CaseField = keyof CaseState;
export type CasePatch = Partial<CaseState>;

export const identity3 = (): Mat3 => [1, 0, 0, 0, 1, 0, 0, 0, 1];

function startTransferFunction(): TransferFunction {
  return {
    points: [
      { hu: -1024, rgb: [0, 0, 0], alpha: 0 },
      { hu: 526, rgb: [150 / 255, 116 / 255, 14 / 255], alpha: 0 },
      { hu: 1105, rgb: [253 / 255, 248 / 255, 232 / 255], alpha: 1 },
      { hu: 3071, rgb: [1, 1, 1], alpha: 1 },
    ],
    shading: 'bright',
    template: null,
    mode: 'composite',
  };
}

/** Report settings of a new case; the report pages add their own fields on top. */
export function startReport(): Record<string, string | number | boolean> {
  return {
    name: '',
    projectName: '',
    implantsType: '',
    dateOfBirth: '',
    examDate: '',
    lastModified: '',
    images: '',
    sliceThickness: '',
    clinician: '',
    drugTherapies: '',
    generalHealthStatus: '',
    description: '',
    generalNotes: '',
    bgColor3d: '#000000',
    fontColor: '#000000',
    showCollisionWarnings: true,
    template3d: 'Bones',
    fontSize: 10,
    immediateLoading: 'yes',
    guideType: 'Soft tissues supported',
    fixationType: 'Fixation Pins',
    showDensityBoneMap: 'inside',
    boneRegeneration: 'no',
    flaplessSurgery: 'Yes',
    addSinusGraftLift: 'No',
    addNasalGraftLift: 'No',
  };
}

/** The record as it is when the application starts (every call gives fresh objects). */
export function startState(): CaseState {
  return {
    generation: 0,
    aiGeneration: null,
    aiAnswers: [],
    caseId: null,
    volumeKey: null,
    savedAt: null,
    status: 'empty',
    progress: '',
    error: null,
    volume: null,
    bone: null,
    arch: 'mandible',
    curve: null,
    s: 0,
    axialOffset: 0,
    tanOffset: 0,
    panoOffset: 0,
    crossTurn: 0,
    crossTilt: 0,
    tanTurn: 0,
    axialRot: identity3(),
    zoom: {},
    slab: {},
    multi: {},
    stepLayouts: {},
    maximized: null,
    buttonsView: null,
    cursor: null,
    ruler: null,
    library: null,
    teethWizard: null,
    design: null,
    modelDesign: null,
    trim: null,
    sculpt: null,
    meshPoints: null,
    sculptHistory: null,
    voiLayoutBefore: null,
    cadBefore: null,
    selected: null,
    selectedPin: null,
    selectedScan: null,
    nervePreview: null,
    drawingNerve: null,
    pickedPoint: null,
    planeNormal: null,
    wlMode: false,
    info: false,
    drawingArch: false,
    mprTurn: { mprAxial: identity3(), mprCoronal: identity3(), mprSagittal: identity3() },
    step: 'implants',
    tf: startTransferFunction(),
    report: startReport(),
    moving: [],
    show3d: { dicom: true, implants: true, abutments: true, sleeves: false, scoutPlanes: false, scoutLines: false },
    window: { center: 1000, width: 4000 },
    implants: [],
    pins: [],
    nerves: [],
    aiRuns: [],
    scans: [],
    removedSources: [],
    measurements: [],
    waxups: [],
    toothMarkers: [],
    referencePlanes: [],
    panoHeight: 40,
    tool: 'implants',
    showBone: true,
    boneIso: 600,
    layout: 'default',
    fullscreenView: '3d',
    libraryLayout: 'tangent',
  };
}

/** Fields that take their start values whenever a case opens. */
export const FIELDS_RESET_ON_OPEN: readonly CaseField[] = [
  'fullscreenView', 'stepLayouts', 'voiLayoutBefore', 'implants', 'nerves', 'nervePreview', 'aiRuns',
  'aiAnswers', 'scans', 'removedSources', 'selected', 'selectedScan', 'curve', 'bone', 'cursor', 's',
  'axialOffset', 'tanOffset', 'panoOffset', 'crossTurn', 'crossTilt', 'tanTurn', 'axialRot', 'zoom',
  'maximized', 'buttonsView', 'mprTurn', 'drawingNerve', 'drawingArch', 'pickedPoint', 'planeNormal',
  'panoHeight', 'trim', 'sculpt', 'report', 'design', 'modelDesign', 'moving', 'meshPoints', 'window',
  'measurements', 'ruler', 'waxups', 'teethWizard', 'toothMarkers', 'referencePlanes', 'cadBefore', 'library',
  'pins', 'selectedPin',
];

/**
 * Fields naming the case that was open. They are cleared too when another case starts opening, so that
 * nothing (autosave above all) can take the emptied planning fields for the previous case's plan.
 */
export const CASE_IDENTITY_FIELDS: readonly CaseField[] = ['caseId', 'volumeKey', 'savedAt', 'volume', 'error'];

/** Fields the user edits as planning objects; undo snapshots hold some of them. */
export const UNDOABLE_FIELDS: readonly CaseField[] = [
  'implants', 'pins', 'nerves', 'aiRuns', 'arch', 'curve', 'scans', 'removedSources', 'measurements', 'waxups',
  'teethWizard', 'toothMarkers', 'referencePlanes', 'design', 'modelDesign',
];

/** Takes the listed fields of a record (by reference). */
export function pickFields(state: CaseState, fields: readonly CaseField[]): CasePatch {
  const picked: Record<string, unknown> = {};
  for (const field of fields) picked[field] = state[field];
  return picked as CasePatch;
}
