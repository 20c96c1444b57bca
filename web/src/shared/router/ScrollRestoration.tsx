import { useEffect, useLayoutEffect, useRef, useState } from 'preact/compat';
import { useRouter, useSnapshot } from './components';

/** Scroll restoration of the web layout (the desktop frame scrolls its own panes). */
export function ScrollRestoration() {
  const router = useRouter();
  const snapshot = useSnapshot();
  const restored = useRef(new Set<string>());
  const [, force] = useState(0);
  useLayoutEffect(() => {
    const previous = history.scrollRestoration;
    history.scrollRestoration = 'manual';
    return () => {
      history.scrollRestoration = previous;
    };
  }, []);
  useEffect(() => {
    if (snapshot.state !== 'idle' || !snapshot.url) return;
    const entry = router.entry();
    const key = entry?.key ?? 'initial';
    const once = `${key} ${snapshot.url}`;
    if (restored.current.has(once)) return;
    restored.current.add(once);
    const frame = requestAnimationFrame(() => {
      const saved = router.scrollPosition(key);
      const hash = new URL(snapshot.url).hash;
      if (entry?.type === 'POP' && saved) window.scrollTo({ left: saved.x, top: saved.y, behavior: 'instant' });
      else if (hash)
        document.getElementById(decodeURIComponent(hash.slice(1)))?.scrollIntoView({ behavior: 'instant' });
      else if (!entry?.preventScrollReset) window.scrollTo({ left: 0, top: 0, behavior: 'instant' });
      force((n) => n + 1);
    });
    return () => cancelAnimationFrame(frame);
  }, [router, snapshot.state, snapshot.url]);
  return null;
}
