import { render } from 'preact';
import { RootView } from './app/RootView';
import './styles.css';

const html = document.documentElement;
if (html.dataset.quibStarted !== 'true') {
  html.dataset.quibStarted = 'true';
  const root = document.getElementById('root') ?? document.body;
  render(<RootView desktop={html.dataset.shell === 'desktop'} />, root);
}
