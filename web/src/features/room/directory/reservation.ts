import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { RoomReservation } from '../../../shared/api/records';
import { showToast } from '../../../shared/api/toast';
import { useRouter } from '../../../shared/router/components';
import type { ReservationAnswer } from './createRoute';

export const RESERVE_DELAY_MS = 500;
export type NameState = 'idle' | 'checking' | 'available' | 'taken' | 'error';

const expired = (reservation: RoomReservation, now = Date.now()) => {
  const at = Date.parse(reservation.expiresAt);
  return Number.isFinite(at) && at <= now;
};

/**
 * Holds a reservation for the name being typed: each change waits 500 ms before asking, and only
 * the answer for the name now in the field counts.
 */
export function useNameReservation(name: string) {
  const router = useRouter();
  const fetcher = useMemo(() => router.createFetcher(), [router]);
  useEffect(() => () => fetcher.dispose(), [fetcher]);
  const [state, setState] = useState<NameState>('idle');
  const [error, setError] = useState<string | null>(null);
  const [reservation, setReservation] = useState<RoomReservation | null>(null);
  const [suggesting, setSuggesting] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const current = useRef(name.trim());
  current.current = name.trim();
  const waiters = useRef<((held: RoomReservation | null) => void)[]>([]);
  const ask = useRef(0);

  const settle = useCallback((held: RoomReservation | null) => {
    for (const waiter of waiters.current.splice(0)) waiter(held);
  }, []);

  const post = useCallback(
    async (wanted: string) => {
      const mine = ++ask.current;
      const form = new FormData();
      form.set('intent', 'reserveRoomName');
      if (wanted) form.set('name', wanted);
      // A reservation changes nothing the page loaded: reloading it would only repeat its toasts.
      await fetcher.submit(form, { method: 'post', action: '/rooms/create', revalidate: false });
      if (mine !== ask.current) return null;
      const answer = fetcher.getSnapshot().data as ReservationAnswer | undefined;
      if (!answer) {
        settle(null);
        return null;
      }
      if (wanted && answer.checkedName !== current.current) return null;
      if ('reservation' in answer) {
        setReservation(answer.reservation);
        setError(null);
        setState('available');
        settle(answer.reservation);
        return answer.reservation;
      }
      if (answer.rateLimitMessage) showToast(answer.rateLimitMessage, 'warning');
      setError(answer.error);
      setState(answer.roomNameUnavailable ? 'taken' : 'error');
      settle(null);
      return null;
    },
    [fetcher, settle],
  );

  const cancel = useCallback(() => {
    clearTimeout(timer.current);
    ask.current++;
  }, []);

  useEffect(() => {
    cancel();
    settle(null);
    const trimmed = name.trim();
    if (!trimmed) {
      setState('idle');
      setError(null);
      return;
    }
    if (reservation && reservation.name === trimmed && !expired(reservation)) {
      setState('available');
      setError(null);
      return;
    }
    setState('checking');
    setError(null);
    timer.current = setTimeout(() => void post(trimmed), RESERVE_DELAY_MS);
    return () => clearTimeout(timer.current);
    // The held reservation changing must not start another check of the same name.
  }, [name, cancel, post, settle]);

  // Drop the reservation once it runs out; a name still in the field is then checked afresh.
  useEffect(() => {
    if (!reservation) return;
    const left = Date.parse(reservation.expiresAt) - Date.now();
    if (!Number.isFinite(left)) return;
    const drop = setTimeout(
      () => {
        setReservation(null);
        if (current.current === reservation.name) {
          setState('checking');
          void post(reservation.name);
        }
      },
      Math.max(0, left),
    );
    return () => clearTimeout(drop);
  }, [reservation, post]);

  /** A reservation for the name now in the field: the held one, or a fresh one asked for at once. */
  const reserveNow = useCallback((): Promise<RoomReservation | null> => {
    const trimmed = current.current;
    if (reservation && reservation.name === trimmed && !expired(reservation)) return Promise.resolve(reservation);
    cancel();
    setState('checking');
    const answer = new Promise<RoomReservation | null>((resolve) => waiters.current.push(resolve));
    void post(trimmed);
    return answer;
  }, [reservation, cancel, post]);

  /** Asks the service to pick a name; answers the reserved name. */
  const suggest = useCallback(async (): Promise<string | null> => {
    if (suggesting) return null;
    cancel();
    setSuggesting(true);
    try {
      const held = await post('');
      if (held) current.current = held.name;
      return held?.name ?? null;
    } finally {
      setSuggesting(false);
    }
  }, [suggesting, cancel, post]);

  const valid = reservation !== null && !expired(reservation) && reservation.name === name.trim();
  return { state, error, reservation: valid ? reservation : null, suggesting, reserveNow, suggest, cancel };
}
