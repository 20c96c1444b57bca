import { Link, useLocation } from '../../shared/router/components';
import { FAQ, type Question } from './faq';
import { FeatureFrame, RelatedPages } from './FeaturePage';
import { EXPLORE, related, START_ROOM } from './features';

function QuestionView({ question, open }: { question: Question; open: boolean }) {
  return (
    <details
      id={question.id}
      open={open}
      class="group scroll-mt-16 rounded-lg border border-white/10 bg-white/5 px-4 py-3"
    >
      <summary class="cursor-pointer list-none font-medium marker:hidden">
        <span class="mr-2 inline-block transition-transform group-open:rotate-90" aria-hidden="true">
          ›
        </span>
        {question.question}
      </summary>
      {question.answer.map((text) => (
        <p key={text} class="mt-2 leading-relaxed opacity-80">
          {text}
        </p>
      ))}
      {question.links && (
        <p class="mt-2 flex flex-wrap gap-x-4 gap-y-1 text-sm">
          {question.links.map((link) => (
            <Link key={link.to} to={link.to} class="text-[var(--theme-accent)] underline-offset-4 hover:underline">
              {link.label} →
            </Link>
          ))}
        </p>
      )}
    </details>
  );
}

/** Questions and answers; a question named by the address's fragment opens by itself. */
export function FaqPage() {
  const open = useLocation().hash.slice(1);
  return (
    <FeatureFrame
      page="faq"
      heading="Questions and answers"
      lead="How rooms, the shared queue, votes and skips work, and what the desktop app, your phone and your TV can do."
      actions={[START_ROOM, EXPLORE]}
    >
      {FAQ.map((group) => (
        <section key={group.title} aria-label={group.title}>
          <h2 class="mb-3 text-lg font-semibold">{group.title}</h2>
          <div class="flex flex-col gap-2">
            {group.questions.map((question) => (
              <QuestionView key={question.id} question={question} open={question.id === open} />
            ))}
          </div>
        </section>
      ))}
      <RelatedPages links={related('apps', 'rooms', 'cinema')} />
    </FeatureFrame>
  );
}
