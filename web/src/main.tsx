import { boot } from './boot/boot';
import { rootModule } from './app/RootView';
import { routes } from './routes/table';
import deployment from 'virtual:quib-deployment';
import './styles.css';

void boot({ routes, rootModule, deployment });
