// Access levels of collection members and service accounts, in the order the screens offer them.
export const ACCESS_LEVELS = [
  { value: 'viewer', label: 'Viewer' },
  { value: 'editor', label: 'Editor' },
  { value: 'manager', label: 'Manager' },
] as const;

export const DEFAULT_ACCESS_LEVEL = 'viewer';
