export interface ImportStep {
  from: string;
  to: string;
  typeOnly: boolean;
}
export interface ImportCycle {
  modules: string[];
  cycle: ImportStep[];
}
export function importsOf(file: string, text?: string): Map<string, boolean>;
export function findCycles(folder: string): ImportCycle[];
export function describeCycles(cycles: ImportCycle[], root: string): string[];
