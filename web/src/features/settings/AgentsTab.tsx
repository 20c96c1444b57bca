import { useEffect, useState } from 'preact/hooks';
import { useRouter } from '../../shared/router/components';
import { buttonClass, primaryButtonClass, Row, Section } from './controls';
import { loadResource, postResource, type ResourceAnswer } from './resource';

interface AgentAccess {
  active: boolean;
  /** The key as issued: shown this once, never again. */
  issued: { key: string; expiresAt: string } | null;
  error: string | null;
}

/** "Expires 5 March 2027, 14:05." in local time, or nothing when the time cannot be read. */
export function keyExpiry(expiresAt: string, locale?: string): string {
  const at = new Date(expiresAt);
  if (!expiresAt || Number.isNaN(at.getTime())) return '';
  return `Expires ${at.toLocaleString(locale, { dateStyle: 'long', timeStyle: 'short' })}.`;
}

function accessOf(answer: ResourceAnswer, before: AgentAccess): AgentAccess {
  if (answer.error) return { ...before, error: answer.error };
  const active = answer.active === true;
  const issued =
    typeof answer.key === 'string'
      ? { key: answer.key, expiresAt: typeof answer.expiresAt === 'string' ? answer.expiresAt : '' }
      : null;
  return { active, issued, error: null };
}

/** Keys that let an AI agent use Quib for this user: the status, a new key, revoking it. */
export function AgentsTab() {
  const router = useRouter();
  const [access, setAccess] = useState<AgentAccess | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let live = true;
    void loadResource(router, '/resources/agents').then((answer) => {
      if (!live) return;
      setAccess({ active: answer.active === true, issued: null, error: answer.error ?? null });
    });
    return () => {
      live = false;
    };
  }, [router]);

  const post = async (intent: 'issue' | 'revoke') => {
    if (!access) return;
    setBusy(true);
    const answer = await postResource(router, '/resources/agents', { intent });
    setBusy(false);
    setAccess((current) => accessOf(answer, current ?? access));
  };

  return (
    <Section
      id="setting-agents"
      title="AI agent access"
      footer="An agent with the key can act for you in Quib. Revoke it when you no longer use it."
    >
      {access === null ? (
        <Row title="Checking…" />
      ) : (
        <>
          <Row
            title={access.active ? 'A key is active' : 'No active key'}
            description={
              access.active ? 'Agents holding it can reach your rooms.' : 'Generate a key to connect an agent.'
            }
          >
            {access.active ? (
              <button type="button" class={buttonClass} disabled={busy} onClick={() => void post('revoke')}>
                Revoke Key
              </button>
            ) : (
              <button type="button" class={primaryButtonClass} disabled={busy} onClick={() => void post('issue')}>
                Generate Key
              </button>
            )}
          </Row>
          {access.issued ? (
            <div class="space-y-1 px-4 py-3" data-agent-key>
              <p class="text-sm font-medium">Copy this key now. It is shown only once.</p>
              <code class="block select-all break-all rounded-md bg-black/30 px-2 py-1 font-mono text-xs">
                {access.issued.key}
              </code>
              {keyExpiry(access.issued.expiresAt) ? (
                <p class="text-xs opacity-70">{keyExpiry(access.issued.expiresAt)}</p>
              ) : null}
            </div>
          ) : null}
          {access.error ? (
            <p role="alert" class="px-4 py-3 text-xs text-red-400">
              {access.error}
            </p>
          ) : null}
        </>
      )}
    </Section>
  );
}
