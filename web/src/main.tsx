import { boot } from './shell/boot/boot';
import { preloadRootView, rootModule } from './shell/frame/RootView';
import { routes } from './shell/routes/table';
import deployment from 'virtual:quib-deployment';
import './styles.css';

void preloadRootView();
void boot({ routes, rootModule, deployment });
