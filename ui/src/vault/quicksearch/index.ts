// The main window's side of the quick search window: feeding the index and answering copies.
export { QuickSearchBridge } from './QuickSearchBridge';
