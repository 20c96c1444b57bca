import type { PlayerCommand } from '../desktop/pageCommands';
import { pageBridge } from '../desktop/bridge';

/** Every platform but a Mac uses Ctrl where a Mac uses ⌘ (the bridge reports e.g. "Linux x86_64"). */
export const isMacPlatform = (platform: string) => /^mac/i.test(platform.trim());

type Modifiers = Pick<KeyboardEvent, 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

/** The primary modifier alone of the two (Ctrl or ⌘), so Super+arrow on Linux stays the desktop's. */
function primaryHeld(event: Modifiers, platform: string): boolean {
  return isMacPlatform(platform) ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
}

const EDITABLE_ROLES = new Set(['button', 'slider', 'textbox', 'switch', 'checkbox', 'menuitem', 'link']);

/** Space belongs to the control that has the focus. */
export function focusTakesSpace(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const tag = target.tagName.toLowerCase();
  if (['input', 'textarea', 'select', 'button', 'a'].includes(tag)) return true;
  if ((target as HTMLElement).isContentEditable || target.closest('[contenteditable=""],[contenteditable="true"]'))
    return true;
  const role = target.getAttribute('role');
  return role !== null && EDITABLE_ROLES.has(role);
}

const TEXT_INPUT_TYPES = new Set(['', 'text', 'search', 'url', 'email', 'password', 'number', 'tel']);

/** A field that takes typed text (a switch or a button does not), where keys like Escape are the field's. */
export function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLTextAreaElement || target.isContentEditable) return true;
  return target instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(target.getAttribute('type')?.toLowerCase() ?? '');
}

type KeyEvent = Modifiers & Pick<KeyboardEvent, 'key' | 'repeat' | 'target'>;

/** The room player's keys, as the page commands they stand for. */
export function playerKeyCommand(event: KeyEvent, platform: string): PlayerCommand | null {
  const anyModifier = event.ctrlKey || event.metaKey || event.altKey || event.shiftKey;
  if (event.key === ' ' || event.key === 'Spacebar') {
    if (anyModifier || event.repeat || focusTakesSpace(event.target)) return null;
    return 'play-pause';
  }
  if (!primaryHeld(event, platform) || event.shiftKey) return null;
  if (event.altKey) return event.key === 'ArrowDown' ? 'mute' : null;
  if (event.key === 'ArrowRight') return 'next';
  if (event.key === 'ArrowUp') return 'volume-up';
  if (event.key === 'ArrowDown') return 'volume-down';
  return null;
}

/** Ctrl+F (⌘F on a Mac) asks the page to search. */
export function isSearchKey(event: KeyEvent, platform: string): boolean {
  return primaryHeld(event, platform) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 'f';
}

const SYMBOL_WORDS: Record<string, string> = { '⌘': 'Ctrl', '⌥': 'Alt', '⇧': 'Shift' };

/** A shortcut written with the Mac symbols ("⌘→"), as this platform's users read it ("Ctrl+→"). */
export function shortcutLabel(symbols: string, platform: string): string {
  if (isMacPlatform(platform)) return symbols;
  const parts: string[] = [];
  let key = '';
  for (const char of symbols) {
    const word = SYMBOL_WORDS[char];
    if (word) parts.push(word);
    else key += char;
  }
  if (key) parts.push(key);
  return parts.join('+');
}

/** The bridge's platform name, or the browser's when there is no bridge. */
export function pagePlatform(win: Window = window): string {
  const bridge = pageBridge(win);
  return typeof bridge?.platform === 'string' ? bridge.platform : win.navigator.platform;
}
