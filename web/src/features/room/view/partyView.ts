import { useEffect } from 'preact/hooks';
import { pageBridge } from '../../../shared/desktop/bridge';

export const PARTY_QUERY = 'view';
export const PARTY_VALUE = 'party';

export const isPartyView = (search: string) => new URLSearchParams(search).get(PARTY_QUERY) === PARTY_VALUE;

/** The address with the party view on or off, everything else kept. */
export function partyViewAddress(pathname: string, search: string, on: boolean, hash = ''): string {
  const query = new URLSearchParams(search);
  if (on) query.set(PARTY_QUERY, PARTY_VALUE);
  else query.delete(PARTY_QUERY);
  const text = query.toString();
  return pathname + (text ? `?${text}` : '') + hash;
}

/**
 * Cinema mode (the window filling the screen) for exactly as long as the party view is shown in
 * the main window; a failing bridge leaves the window as it is.
 */
export function useCinemaMode(active: boolean, win: Window = window): void {
  useEffect(() => {
    const bridge = pageBridge(win);
    if (!active || !bridge?.cinema) return;
    const call = (on: boolean) => {
      try {
        void Promise.resolve(bridge.cinema?.(on)).catch(() => undefined);
      } catch {
        // The window stays as it is.
      }
    };
    call(true);
    return () => call(false);
  }, [active, win]);
}

/** Escape in the party view leaves it, unless a text field takes the key. */
export function leavesPartyView(
  event: Pick<KeyboardEvent, 'key' | 'defaultPrevented' | 'target' | 'altKey' | 'ctrlKey' | 'metaKey' | 'shiftKey'>,
): boolean {
  if (event.key !== 'Escape' || event.defaultPrevented) return false;
  if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return false;
  return !isTextField(event.target);
}

export function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const tag = target.tagName.toLowerCase();
  if (tag === 'textarea' || tag === 'select') return true;
  if (tag === 'input') {
    const type = (target as HTMLInputElement).type;
    return !['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'color', 'file', 'image'].includes(type);
  }
  return (
    (target as HTMLElement).isContentEditable ||
    target.closest('[contenteditable=""],[contenteditable="true"]') !== null
  );
}
