export { decodeBase32, decodeBase64, encodeBase64 } from './encoding';
