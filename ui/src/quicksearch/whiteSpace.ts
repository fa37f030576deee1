// The host trims a query of every character with the Unicode White_Space property before it
// searches; the page trims the same way, so it never shows "No matches." for a query the host
// would have answered as empty (U+0085, say, which String.prototype.trim keeps), nor drops a
// character the host would search for (U+FEFF, which String.prototype.trim removes).
const EDGES = /^\p{White_Space}+|\p{White_Space}+$/gu;

/** Removes leading and trailing White_Space characters; inner ones stay. */
export function trimWhiteSpace(text: string): string {
  return text.replace(EDGES, '');
}
