/** One row of the host's quick-search index. */
export interface QuickSearchEntry {
  id: string;
  type: string;
  name: string;
  subtitle: string;
}
