import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '@/assets/styles.css';
import { readStartStateEarly } from '@/shell';
import { App } from '@/shell/App';

// The host loads the page as /index.html; the route table knows that place as home.
if (window.location.pathname.toLowerCase() === '/index.html') {
  window.history.replaceState(null, '', `/${window.location.search}${window.location.hash}`);
}

// The first screen needs the stored session: the request leaves before React starts.
readStartStateEarly();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
