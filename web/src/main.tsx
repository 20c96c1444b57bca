import { boot } from './boot/boot';
import { preloadRootView, rootModule } from './app/RootView';
import { routes } from './routes/table';
import deployment from 'virtual:quib-deployment';
import './styles.css';

void preloadRootView();
void boot({ routes, rootModule, deployment });
