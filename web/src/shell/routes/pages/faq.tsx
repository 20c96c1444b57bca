import { FaqPage } from '../../../features/discovery/FaqPage';
import { titled } from './meta';

export default FaqPage;
export const meta = titled('Questions and answers | Quib');
