import { Placeholder, titled } from './Placeholder';

export default function Faq() {
  return <Placeholder title="Questions and answers" />;
}
export const meta = titled('Questions and answers | Quib');
