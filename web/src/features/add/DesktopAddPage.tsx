import type { Room, Source } from '../../shared/api/records';
import { authorizationLink } from '../../shared/api/service';
import { RoomDialog } from '../../shared/ui/RoomDialog';
import { PROVIDER_NAMES } from './texts';
import {
  AiTab,
  button,
  ItemPreview,
  LinkStart,
  NoSources,
  PlaylistPreview,
  SearchResults,
  SearchStart,
  SourceOff,
} from './tabs';
import { useAddPanel, type AddPanel } from './useAddPanel';

/** The error line, with the way out that the error offers. */
function ErrorNotice({ panel }: { panel: AddPanel }) {
  const { error, signIn } = panel;
  if (!error) return null;
  return (
    <p role="alert" class="mt-3 rounded-lg bg-red-500/15 px-3 py-2 text-sm">
      {error.text}{' '}
      {error.action === 'settings' && (
        <button type="button" class="underline" onClick={panel.openSettings}>
          Open Room Settings…
        </button>
      )}
      {error.action === 'adminLogin' && (
        <button type="button" class="underline" onClick={panel.openAdminLogin}>
          Log In as Admin…
        </button>
      )}
      {error.action === 'playlistAuth' && error.provider && error.playlist && (
        <>
          <a
            class="underline"
            href={authorizationLink(error.provider, error.playlist, { flow: 'web', channel: panel.channel.current })}
            target="_blank"
            rel="noopener noreferrer"
            onClick={panel.authenticate}
          >
            Authenticate…
          </a>
          {signIn !== 'idle' && (
            <span class="mt-2 block text-xs">
              {signIn === 'waiting' ? 'Finish signing in, then come back here. ' : 'Sign-in was not confirmed. '}
              <button type="button" class="underline" onClick={panel.retryAfterSignIn}>
                I have signed in, load the playlist
              </button>
            </span>
          )}
        </>
      )}
    </p>
  );
}

/** What the panel shows under the field, by tab and by where the lookup or search stands. */
function PanelBody({ panel, room }: { panel: AddPanel; room: Room }) {
  const { tab, sourceTab } = panel;
  if (tab === 'ai') return <AiTab panel={panel} room={room} />;
  if (panel.sources.enabled.length === 0 && tab !== 'link') return <NoSources panel={panel} />;
  if (sourceTab && panel.disabledTab) return <SourceOff panel={panel} room={room} source={sourceTab} />;
  if (panel.looking)
    return (
      <p role="status" class="py-6 text-sm opacity-70">
        Loading link preview…
      </p>
    );
  if (panel.preview?.kind === 'item') return <ItemPreview panel={panel} />;
  if (panel.playlistShown) return <PlaylistPreview panel={panel} />;
  if (sourceTab && panel.current) return <SearchResults panel={panel} source={sourceTab} />;
  if (sourceTab) return <SearchStart panel={panel} room={room} source={sourceTab} />;
  return <LinkStart panel={panel} />;
}

/** The room's add panel: search the providers, paste a link or playlist, or fill the queue with AI. */
export function DesktopAddPage({ room, providers }: { room: Room; providers: Source[] }) {
  const panel = useAddPanel(room, providers);
  const {
    text,
    setText,
    tab,
    setTab,
    tabs,
    added,
    itemsWord,
    sourceTab,
    disabledTab,
    searchingNow,
    close,
    field,
    submit,
  } = panel;
  return (
    <RoomDialog
      panel="add"
      title="Add to Queue"
      label="Add to queue"
      side
      width="max-w-3xl"
      status={<span class="text-xs opacity-70">{added.size} added</span>}
      onClose={close}
    >
      <div class="flex min-h-0 flex-1">
        <aside class="w-44 shrink-0 border-r border-white/10 p-3 text-sm">
          <p class="truncate font-medium">{room.name}</p>
          <p class="text-xs opacity-70">
            {added.size > 0 ? `${added.size} added this session` : `Queueing ${itemsWord}`}
          </p>
          <nav class="mt-4 flex flex-col gap-1" role="tablist" aria-label="Add from">
            {tabs.map((t) => (
              <button
                key={t.id}
                type="button"
                role="tab"
                aria-selected={tab === t.id}
                class={`flex items-center justify-between rounded-lg px-3 py-2 text-left ${tab === t.id ? 'bg-white/10 font-semibold' : 'hover:bg-white/5'}`}
                onClick={() => setTab(t.id)}
              >
                <span>{t.label}</span>
                {t.badge && <span class="rounded-full bg-white/10 px-1.5 text-[10px]">{t.badge}</span>}
              </button>
            ))}
          </nav>
        </aside>
        <div class="min-w-0 flex-1 overflow-auto p-5">
          {tab !== 'ai' && !disabledTab && (
            <form
              class="flex gap-2"
              onSubmit={(event) => {
                event.preventDefault();
                submit();
              }}
            >
              <input
                ref={field}
                class="w-full rounded-lg border border-white/15 bg-black/20 px-3 py-2 text-sm outline-none focus:border-violet-400"
                aria-label={tab === 'link' ? 'Paste a link' : `Search ${PROVIDER_NAMES[tab as Source]}`}
                placeholder={
                  tab === 'link'
                    ? 'Paste a YouTube or SoundCloud link'
                    : `Search ${PROVIDER_NAMES[tab as Source]} or paste a link`
                }
                value={text}
                autoFocus
                onInput={(event) => setText(event.currentTarget.value)}
                onKeyDown={(event) => {
                  if (event.key !== 'Escape') return;
                  event.preventDefault();
                  if (text) setText('');
                  else close();
                }}
              />
              <button type="submit" class={button} disabled={searchingNow}>
                {searchingNow ? 'Searching…' : 'Search'}
              </button>
            </form>
          )}
          {panel.error && <ErrorNotice panel={panel} />}
          {sourceTab === 'soundcloud' && !disabledTab && (
            <p class="mt-3 text-xs opacity-60">
              Some SoundCloud searches may return empty results due to rights or copyright restrictions.
            </p>
          )}
          <div class="mt-4">
            <PanelBody panel={panel} room={room} />
          </div>
        </div>
      </div>
    </RoomDialog>
  );
}
