import { BrowserRouter } from 'react-router-dom';
import { ToastArea } from '@/kit';
import { Shell } from './Shell';
import './shell.css';

/** The main window's page: toasts around everything, the location as navigation history. */
export function App() {
  return (
    <ToastArea>
      <BrowserRouter>
        <Shell />
      </BrowserRouter>
    </ToastArea>
  );
}
