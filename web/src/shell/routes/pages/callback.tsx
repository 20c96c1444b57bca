import { useEffect } from 'preact/hooks';
import { useSearchParams } from '../../../shared/router/components';

export const SIGN_IN_MESSAGE = 'oauth-success';

export interface SignInMessage {
  type: typeof SIGN_IN_MESSAGE;
  provider: string;
}

/** Its data is all in its address. */
export function clientLoader() {
  return null;
}

/**
 * Tells the page that opened the sign-in popup that it succeeded. The message goes to this origin
 * only, and the opener (`listenForSignIn`) accepts it only from this origin.
 */
export function reportSignIn(win: Window, search: URLSearchParams): boolean {
  const provider = search.get('provider');
  const opener = win.opener as Window | null;
  if (!opener || search.get('status') !== 'success' || !provider) {
    console.warn('Sign-in finished without an opener to tell');
    return false;
  }
  const message: SignInMessage = { type: SIGN_IN_MESSAGE, provider };
  opener.postMessage(message, win.location.origin);
  win.close();
  return true;
}

/** The opener's side: only a sign-in message from this origin counts. */
export function listenForSignIn(onSignIn: (provider: string) => void, win: Window = window): () => void {
  const onMessage = (event: MessageEvent) => {
    if (event.origin !== win.location.origin) return;
    const data = event.data as Partial<SignInMessage> | null;
    if (data?.type !== SIGN_IN_MESSAGE || typeof data.provider !== 'string' || data.provider === '') return;
    onSignIn(data.provider);
  };
  win.addEventListener('message', onMessage);
  return () => win.removeEventListener('message', onMessage);
}

export default function Callback() {
  const [search] = useSearchParams();
  useEffect(() => {
    reportSignIn(window, search);
  }, [search]);
  return (
    <main class="flex h-screen flex-col items-center justify-center gap-2 p-6 text-center">
      <h1 class="text-xl font-semibold">Authentication Successful</h1>
      <p class="opacity-80">You can close this window now.</p>
    </main>
  );
}
