/**
 * Turns an `orvelle:` link into the in-app path it opens: a slash, then the link's host, path,
 * query and fragment as they stand. Anything that does not parse, or has another scheme, gives null.
 */
export function deepLinkPath(link: string): string | null {
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return null;
  }
  if (url.protocol !== 'orvelle:') return null;
  return `/${url.host}${url.pathname}${url.search}${url.hash}`;
}

/** The paths of the acceptable links of a list, in order. */
export function deepLinkPaths(links: readonly unknown[]): string[] {
  const paths: string[] = [];
  for (const link of links) {
    if (typeof link !== 'string') continue;
    const path = deepLinkPath(link);
    if (path !== null) paths.push(path);
  }
  return paths;
}
