import { useEffect, useState } from 'react';
import { getSettings, openUrl } from '@/bridge';
import { ExternalLinkIcon, LinkRow } from '@/kit';

/** The billing page of the product website. */
export function billingUrl(websiteUrl: string): string {
  return `${websiteUrl.replace(/\/+$/, '')}/vault/billing`;
}

/** The website's host name for the row's description; the address as given when it does not parse. */
export function websiteHost(websiteUrl: string): string {
  try {
    return new URL(websiteUrl).hostname || websiteUrl;
  } catch {
    return websiteUrl;
  }
}

/** "Manage billing": billing and plans live on the website only. */
export function BillingRow() {
  const [websiteUrl, setWebsiteUrl] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    getSettings().then(
      (settings) => live && setWebsiteUrl(settings.websiteUrl),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  const host = websiteUrl === null ? 'the website' : websiteHost(websiteUrl);
  return (
    <LinkRow
      icon={<ExternalLinkIcon size={16} />}
      label="Manage billing"
      description={`Opens ${host} in your browser — billing and plans stay web-only.`}
      onClick={() => {
        if (websiteUrl === null) return;
        // The browser not opening is not worth a message: the row can simply be pressed again.
        openUrl(billingUrl(websiteUrl)).catch(() => undefined);
      }}
    />
  );
}
