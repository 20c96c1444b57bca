import { render, type ComponentChildren } from 'preact';
import { act } from 'preact/test-utils';

/** Renders into a fresh container; `unmount` takes it away again. */
export function mountView(view: ComponentChildren) {
  const container = document.createElement('div');
  document.body.append(container);
  act(() => render(view, container));
  return {
    container,
    text: () => container.textContent ?? '',
    rerender: (next: ComponentChildren) => render(next, container),
    unmount() {
      act(() => render(null, container));
      container.remove();
    },
  };
}

export function byText(root: ParentNode, text: string, selector = '*'): HTMLElement {
  const found = [...root.querySelectorAll<HTMLElement>(selector)].find((element) => element.textContent === text);
  if (!found) throw new Error(`nothing shows "${text}"`);
  return found;
}
