export function checkOutput(paths: string[]): string[];
