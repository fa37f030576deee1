export const BRAND_NAME = 'Orvelle';
export const BRAND_TAGLINE = 'Zero-knowledge password manager';
