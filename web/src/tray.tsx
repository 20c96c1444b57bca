import { render } from 'preact';
import './styles.css';

function TrayPanel() {
  return (
    <main class="flex h-screen items-center justify-center p-4">
      <p class="text-sm font-medium">Quib</p>
    </main>
  );
}

const root = document.getElementById('tray') ?? document.body;
render(<TrayPanel />, root);
