// The request function: every call to the vault service goes through it.
import { getSettings, httpSend, type HttpResponse } from '@/bridge';
import { ApiError, failureMessage } from './errors';

export interface RequestOptions {
  /** GET unless given. */
  method?: string;
  /** Extra headers; they win over the JSON defaults on a clash. */
  headers?: Record<string, string>;
  /** JSON text; an empty or absent body sends no body. */
  body?: string | null;
}

const PRODUCT_NAME = 'Orvelle';

/** Sends one request and returns the parsed JSON answer, or null when there is none. */
export async function request(path: string, options: RequestOptions = {}): Promise<unknown> {
  let productName = PRODUCT_NAME;
  let response: HttpResponse;
  try {
    const settings = await getSettings();
    productName = settings.productName || PRODUCT_NAME;
    response = await httpSend({
      method: options.method ?? 'GET',
      url: settings.apiUrl + path,
      headers: mergeHeaders(options.headers ?? {}),
      ...(options.body ? { body: new TextEncoder().encode(options.body) } : {}),
    });
  } catch {
    // The host's own text (refused, name resolution, TLS, cancelled) is not a sentence for users.
    throw new ApiError(`Could not reach ${productName}. Check your connection.`, 0);
  }
  const body = parseJson(response.text());
  if (response.status < 200 || response.status > 299) {
    throw new ApiError(failureMessage(body), response.status, body);
  }
  return body;
}

function mergeHeaders(extra: Record<string, string>): [string, string][] {
  const headers: [string, string][] = [
    ['Content-Type', 'application/json'],
    ['Accept', 'application/json'],
  ];
  for (const [name, value] of Object.entries(extra)) {
    const clash = headers.findIndex(([n]) => n.toLowerCase() === name.toLowerCase());
    if (clash >= 0) headers.splice(clash, 1);
    headers.push([name, value]);
  }
  return headers;
}

function parseJson(text: string): unknown {
  if (text.length === 0) return null;
  try {
    // A leading byte-order mark is not JSON; the UTF-8 decoder used to drop it too.
    return JSON.parse(text.replace(/^\uFEFF/, '')) as unknown;
  } catch {
    return null;
  }
}
