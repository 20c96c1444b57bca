import { useState } from 'preact/hooks';
import type { Room, RoomMember } from '../../../shared/api/records';
import { adminLogin } from '../session';
import { useRoomStore, roomIsAdmin, roomUserId, roomUsersCount } from '../stores';

function roleOf(member: RoomMember): string | null {
  if (member.isHost) return 'Host';
  if (member.isAdmin) return 'Admin';
  if (member.isModerator) return 'Moderator';
  return null;
}

/** The admin login: the room's password makes this user its admin (or sets one in a room without). */
export function AdminLogin({ room }: { room: Room }) {
  const isAdmin = useRoomStore(roomIsAdmin);
  const [password, setPassword] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState(false);
  if (isAdmin)
    return (
      <p class="px-4 py-3 text-xs text-[var(--theme-text-muted)]" data-admin>
        You are an admin of this room.
      </p>
    );
  const submit = async (event: Event) => {
    event.preventDefault();
    if (!password || pending) return;
    setPending(true);
    const failure = await adminLogin(password);
    setPending(false);
    setError(failure);
    if (!failure) setPassword('');
  };
  return (
    <form
      class="flex flex-col gap-2 border-t border-[var(--theme-border)] px-4 py-3"
      onSubmit={(event) => void submit(event)}
      data-admin-login
    >
      <p class="text-xs text-[var(--theme-text-muted)]">
        {room.hasPassword
          ? 'Have the room’s password? Log in to manage it.'
          : 'Set a password to become this room’s admin.'}
      </p>
      <div class="flex gap-2">
        <input
          type="password"
          class="h-8 min-w-0 flex-1 rounded-md border border-[var(--theme-border)] bg-[var(--theme-bg-raised)] px-2.5 text-sm outline-none focus:border-[var(--theme-accent)]"
          aria-label="Room password"
          autocomplete="current-password"
          value={password}
          onInput={(event) => setPassword(event.currentTarget.value)}
        />
        <button
          type="submit"
          class="h-8 shrink-0 rounded-md border border-[var(--theme-border)] px-3 text-xs font-medium hover:bg-[var(--theme-bg-hover)]"
          disabled={pending}
        >
          {room.hasPassword ? 'Log in as admin' : 'Set password'}
        </button>
      </div>
      {error ? (
        <p role="alert" class="text-xs text-red-400">
          {error}
        </p>
      ) : null}
    </form>
  );
}

/** Who is in the room, with their roles, and the admin login. */
export function PeoplePanel({ room }: { room: Room }) {
  const members = useRoomStore((s) => s.members?.members ?? null);
  const count = useRoomStore(roomUsersCount);
  const userId = useRoomStore(roomUserId);
  return (
    <section aria-label="People" class="flex min-h-0 flex-1 flex-col" data-people>
      <div class="flex h-11 shrink-0 items-center gap-2 px-4">
        <h2 class="text-[0.8rem] font-semibold uppercase tracking-wider text-[var(--theme-text-muted)]">People</h2>
        <span class="rounded-full bg-[var(--theme-bg-raised)] px-2 py-0.5 text-[0.7rem] font-medium tabular-nums text-[var(--theme-text-muted)]">{`${count} listening`}</span>
      </div>
      <ul class="min-h-0 flex-1 overflow-y-auto px-2">
        {members === null || members.length === 0 ? (
          <li class="px-2 py-6 text-center text-sm text-[var(--theme-text-muted)]">
            {count > 0 ? 'Listeners appear here as they join.' : 'Nobody else is here yet.'}
          </li>
        ) : (
          members.map((member) => {
            const role = roleOf(member);
            return (
              <li
                key={member.userId}
                class="flex h-10 items-center gap-2.5 rounded-md px-2 hover:bg-[var(--theme-bg-hover)]"
                data-member={member.userId}
              >
                <span
                  class="flex h-7 w-7 shrink-0 items-center justify-center rounded-full bg-[var(--theme-bg-raised)] text-xs font-semibold uppercase"
                  aria-hidden="true"
                >
                  {member.name.trim().charAt(0) || '?'}
                </span>
                <span class="min-w-0 flex-1 truncate text-sm">
                  {member.userId === userId ? `${member.name} (you)` : member.name}
                </span>
                {role ? <span class="text-[0.7rem] font-medium text-[var(--theme-accent)]">{role}</span> : null}
              </li>
            );
          })
        )}
      </ul>
      <AdminLogin room={room} />
    </section>
  );
}
