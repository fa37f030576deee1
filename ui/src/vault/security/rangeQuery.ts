// The range query as the app sends it: straight through the host's HTTP service, with no token
// and no JSON headers, to the breach-check service's `/range/{prefix}`.
import { getSettings, httpSend } from '@/bridge';
import type { RangeQuery } from './breachCheck';

export const hostRangeQuery: RangeQuery = async (prefix, signal) => {
  const { breachUrl } = await getSettings();
  const response = await httpSend({
    method: 'GET',
    url: `${breachUrl.replace(/\/+$/, '')}/range/${prefix}`,
    headers: [],
    signal,
  });
  if (response.status < 200 || response.status > 299) {
    throw new Error(`The breach-check service answered ${response.status}.`);
  }
  return new TextDecoder().decode(response.body);
};
