import type { ComponentChildren } from 'preact';
import { useRouteData } from '../../../shared/router/components';
import type { MetaArgs, RouteModule } from '../../../shared/router/types';

interface PolicyData {
  title?: unknown;
  content?: unknown;
}

/**
 * The policy text arrives from the service as data; it is shown as text with plain structure only
 * (headings, paragraphs, lists), never as markup, so nothing in it can run in this page.
 */
export function PolicyText({ content }: { content: string }) {
  const blocks: ComponentChildren[] = [];
  content
    .replace(/\r\n?/g, '\n')
    .split(/\n{2,}/)
    .forEach((block, index) => {
      const text = block.trim();
      if (!text) return;
      const heading = /^(#{1,3})\s+(.*)$/s.exec(text);
      if (heading) {
        const level = heading[1]!.length;
        const Tag = level === 1 ? 'h2' : level === 2 ? 'h3' : 'h4';
        blocks.push(<Tag key={index}>{heading[2]}</Tag>);
        return;
      }
      const lines = text.split('\n');
      if (lines.every((line) => /^\s*[-*]\s+/.test(line))) {
        blocks.push(
          <ul key={index} class="list-disc pl-6">
            {lines.map((line, i) => (
              <li key={i}>{line.replace(/^\s*[-*]\s+/, '')}</li>
            ))}
          </ul>,
        );
        return;
      }
      blocks.push(<p key={index}>{text}</p>);
    });
  return <div class="policy-text flex flex-col gap-3">{blocks}</div>;
}

function policyPage(fallbackTitle: string): RouteModule {
  return {
    default: function PolicyPage() {
      const data = useRouteData<PolicyData | null>();
      const title = typeof data?.title === 'string' ? data.title : fallbackTitle;
      const content = typeof data?.content === 'string' ? data.content : '';
      return (
        <main class="mx-auto max-w-3xl p-6" data-page="policy">
          <h1 class="mb-4 text-2xl font-semibold">{title}</h1>
          <PolicyText content={content} />
        </main>
      );
    },
    meta: ({ data }: MetaArgs) => {
      const title = (data as PolicyData | null)?.title;
      return [{ title: `${typeof title === 'string' ? title : fallbackTitle} | Quib` }];
    },
    shouldRevalidate: ({ reason }) => reason !== 'navigation',
  };
}

export const privacy = policyPage('Privacy policy');
export const security = policyPage('Security');
export const terms = policyPage('Terms of service');
