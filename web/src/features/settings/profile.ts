import { create } from 'zustand';
import { useRootData } from '../../shared/api/rootData';

/** The display name saved in this page; the root data's until the user saves another. */
export const useSavedName = create<{ name: string | null; setName(name: string): void }>()((set) => ({
  name: null,
  setName: (name) => set({ name }),
}));

export const FALLBACK_NAME = 'Quib Listener';

/** The user's display name, or "" when the service has none. */
export function useDisplayName(): string {
  const saved = useSavedName((s) => s.name);
  const root = useRootData();
  return saved ?? root?.sessionProfile?.name ?? '';
}

/** The name field's rules: a required name that differs from the saved one. */
export function canSaveName(text: string, saved: string): boolean {
  const trimmed = text.trim();
  return trimmed !== '' && trimmed !== saved;
}
