import { boot } from './boot/boot';
import { rootModule } from './app/RootView';
import { routes } from './routes/table';
import './styles.css';

void boot({ routes, rootModule });
