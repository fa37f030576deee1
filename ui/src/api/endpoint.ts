// Shared plumbing of the endpoint operations.
import { request } from './request';

/** A path parameter: a number or a service-issued identifier. */
export type PathId = string | number;

/**
 * A JSON request body (an object; interfaces welcome). Top-level fields whose value is undefined
 * or null are left out: an optional field without a value is never sent as null.
 */
export type Body = object;

/**
 * Puts an identifier into a path. Identifiers are numbers or service-issued strings, which this
 * leaves unchanged; encoding keeps any other text (an identifier taken from a link, say) from
 * changing which path is called.
 */
export function seg(id: PathId): string {
  return encodeURIComponent(String(id));
}

export interface CallOptions {
  token?: string;
  body?: Body;
  /**
   * The revision of the record the write was made against (`If-Match`): the service refuses the
   * write with 409 when the record has moved on. Absent or null: the write is unconditional.
   */
  ifMatch?: number | null;
}

/** One endpoint call: method, path, the bearer token when given, the JSON body when given. */
export function call(method: string, path: string, options: CallOptions = {}): Promise<unknown> {
  const headers: Record<string, string> = {};
  if (options.token !== undefined) headers.Authorization = `Bearer ${options.token}`;
  if (options.ifMatch !== undefined && options.ifMatch !== null)
    headers['If-Match'] = String(options.ifMatch);
  return request(path, {
    method,
    headers,
    ...(options.body ? { body: JSON.stringify(withoutEmptyFields(options.body)) } : {}),
  });
}

function withoutEmptyFields(body: Body): Body {
  return Object.fromEntries(
    Object.entries(body).filter(([, value]) => value !== undefined && value !== null),
  );
}
